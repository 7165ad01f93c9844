/*
 * Reads and writes the serialized form of VariantDictionary. read walks the bytes with a
 * bounds-checked Cursor, decodes each item with decodeValue and refuses a key it already holds.
 * write visits each value to pick its type byte and its little-endian bytes, in item order. set
 * and find search items_ linearly, so each lookup costs as many steps as there are items.
 */
#include "core/kdb4/VariantDictionary.h"

#include <cstring>
#include <type_traits>

namespace corvane {
namespace {

// A bounded cursor over the serialized bytes: every read checks what is left.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool read(void* out, size_t length) {
    // at_ never passes the end, so the subtraction cannot wrap. Comparing against what is left,
    // rather than adding length to at_, also holds for a length near SIZE_MAX.
    if (length > bytes_.size() - at_) return false;
    std::memcpy(out, bytes_.data() + at_, length);
    at_ += length;
    return true;
  }
  template <typename T>
  bool readLE(T& value) {
    uint8_t raw[sizeof(T)];
    if (!read(raw, sizeof raw)) return false;
    // The value is assembled unsigned so that no shift reaches a sign bit; for int32 the bytes FF
    // FF FF FF give 0xFFFFFFFF, which converts to -1.
    std::make_unsigned_t<T> v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::make_unsigned_t<T>>(raw[i]) << (8 * i);
    value = static_cast<T>(v);
    return true;
  }
  // Returns a view into the input without copying; a length of 0 gives an empty span.
  std::optional<std::span<const uint8_t>> take(size_t length) {
    if (length > bytes_.size() - at_) return std::nullopt;
    auto piece = bytes_.subspan(at_, length);
    at_ += length;
    return piece;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

template <typename T>
T fromLE(std::span<const uint8_t> raw) {
  std::make_unsigned_t<T> v = 0;
  for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::make_unsigned_t<T>>(raw[i]) << (8 * i);
  return static_cast<T>(v);
}

template <typename T>
void appendLE(VariantDictionary::Bytes& out, T value) {
  // Shifting the unsigned form keeps negative values defined: int32 -1 is written as FF FF FF FF.
  auto v = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::optional<VariantDictionary::Value> decodeValue(uint8_t type, std::span<const uint8_t> raw) {
  switch (type) {
    case VariantDictionary::kUInt32:
      // Fixed-width types need their exact size, so a UInt32 item given 8 bytes is refused.
      if (raw.size() != 4) return std::nullopt;
      return fromLE<uint32_t>(raw);
    case VariantDictionary::kUInt64:
      if (raw.size() != 8) return std::nullopt;
      return fromLE<uint64_t>(raw);
    case VariantDictionary::kBool:
      if (raw.size() != 1) return std::nullopt;
      // Any nonzero byte reads as true.
      return raw[0] != 0;
    case VariantDictionary::kInt32:
      if (raw.size() != 4) return std::nullopt;
      return fromLE<int32_t>(raw);
    case VariantDictionary::kInt64:
      if (raw.size() != 8) return std::nullopt;
      return fromLE<int64_t>(raw);
    // Strings and byte arrays take any length, zero included.
    case VariantDictionary::kString:
      return std::string(raw.begin(), raw.end());
    case VariantDictionary::kByteArray:
      return VariantDictionary::Bytes(raw.begin(), raw.end());
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<VariantDictionary> VariantDictionary::read(std::span<const uint8_t> bytes) {
  Cursor cursor(bytes);
  uint16_t version = 0;
  // Only the high byte of the version is compared: 0x0101 is accepted, 0x0200 is refused.
  if (!cursor.readLE(version) || (version & 0xFF00) != (kVersion & 0xFF00)) return std::nullopt;

  VariantDictionary dictionary;
  for (;;) {
    uint8_t type = 0;
    if (!cursor.readLE(type)) return std::nullopt;
    // Bytes after the end marker are not looked at.
    if (type == kEnd) return dictionary;
    int32_t keyLength = 0;
    // Lengths are signed 32-bit values. A negative one is refused before the cast to size_t, where
    // it would become huge.
    if (!cursor.readLE(keyLength) || keyLength < 0) return std::nullopt;
    auto key = cursor.take(static_cast<size_t>(keyLength));
    int32_t valueLength = 0;
    if (!key || !cursor.readLE(valueLength) || valueLength < 0) return std::nullopt;
    auto raw = cursor.take(static_cast<size_t>(valueLength));
    if (!raw) return std::nullopt;
    auto value = decodeValue(type, *raw);
    std::string name(key->begin(), key->end());
    // A key that is already present rejects the whole dictionary, so find never has to choose
    // between two matches.
    if (!value || dictionary.find(name)) return std::nullopt;
    dictionary.items_.emplace_back(std::move(name), std::move(*value));
  }
}

VariantDictionary::Bytes VariantDictionary::write() const {
  Bytes out;
  // The version written is always kVersion.
  appendLE(out, kVersion);
  for (const auto& [key, value] : items_) {
    Bytes raw;
    // Each alternative of Value maps to exactly one type byte, the inverse of decodeValue.
    uint8_t type = std::visit(
        [&raw](const auto& v) -> uint8_t {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, uint32_t>) {
            appendLE(raw, v);
            return kUInt32;
          } else if constexpr (std::is_same_v<T, uint64_t>) {
            appendLE(raw, v);
            return kUInt64;
          } else if constexpr (std::is_same_v<T, bool>) {
            raw.push_back(v ? 1 : 0);
            return kBool;
          } else if constexpr (std::is_same_v<T, int32_t>) {
            appendLE(raw, v);
            return kInt32;
          } else if constexpr (std::is_same_v<T, int64_t>) {
            appendLE(raw, v);
            return kInt64;
          } else if constexpr (std::is_same_v<T, std::string>) {
            raw.assign(v.begin(), v.end());
            return kString;
          } else {
            raw = v;
            return kByteArray;
          }
        },
        value);
    out.push_back(type);
    // Key and value lengths go out as little-endian int32, the form read accepts.
    appendLE(out, static_cast<int32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    appendLE(out, static_cast<int32_t>(raw.size()));
    out.insert(out.end(), raw.begin(), raw.end());
  }
  // The end marker is a single type byte, with no lengths after it.
  out.push_back(kEnd);
  return out;
}

// Replacing in place keeps an item's position, so reseeding a seed through set leaves the written
// order as it was.
void VariantDictionary::set(std::string_view key, Value value) {
  for (auto& item : items_) {
    if (item.first == key) {
      item.second = std::move(value);
      return;
    }
  }
  items_.emplace_back(std::string(key), std::move(value));
}

// Returns the first match; read and set never let a key appear twice.
const VariantDictionary::Value* VariantDictionary::find(std::string_view key) const {
  for (const auto& item : items_) {
    if (item.first == key) return &item.second;
  }
  return nullptr;
}

}  // namespace corvane

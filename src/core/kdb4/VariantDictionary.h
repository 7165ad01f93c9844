#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

// The typed key-value list of KDBX 4 headers (KDF parameters, public custom
// data): version 0x0100, then items (type byte, key length, key, value length,
// value), ended by a zero type byte. Items keep their order, so a dictionary
// read and written again gives the same bytes.
class VariantDictionary {
 public:
  using Bytes = std::vector<uint8_t>;
  using Value = std::variant<uint32_t, uint64_t, bool, int32_t, int64_t, std::string, Bytes>;

  static constexpr uint16_t kVersion = 0x0100;
  enum Type : uint8_t {
    kEnd = 0x00,
    kUInt32 = 0x04,
    kUInt64 = 0x05,
    kBool = 0x08,
    kInt32 = 0x0C,
    kInt64 = 0x0D,
    kString = 0x18,
    kByteArray = 0x42,
  };

  // Reads the serialized form; nullopt when it is malformed: a major version
  // other than 1, an item or value cut short, an unknown type, a value whose
  // length does not fit its type, a key given twice, or no end marker.
  static std::optional<VariantDictionary> read(std::span<const uint8_t> bytes);
  Bytes write() const;

  // Replaces the value of an existing key in place, or appends a new item.
  void set(std::string_view key, Value value);
  const Value* find(std::string_view key) const;
  template <typename T>
  const T* get(std::string_view key) const {
    const Value* value = find(key);
    return value ? std::get_if<T>(value) : nullptr;
  }
  const std::vector<std::pair<std::string, Value>>& items() const { return items_; }
  bool empty() const { return items_.empty(); }

  bool operator==(const VariantDictionary&) const = default;

 private:
  std::vector<std::pair<std::string, Value>> items_;
};

}  // namespace corvane

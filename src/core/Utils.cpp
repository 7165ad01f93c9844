/*
 * Implements the Utils helpers over InputDataSource, iconv and the platform random source. Integer
 * reads fill a zeroed 8-byte buffer and assemble it little-endian. String encoding either
 * validates UTF-8 or converts to Windows-1252, and an empty result stands for failure. The hex
 * dump prints 16 bytes per line.
 */
#include "core/Utils.h"

#include <cstdio>

#include "core/stream/ByteOrder.h"
#include "core/stream/InputDataSource.h"
#include "platform/IconvConverter.h"
#include "platform/Random.h"

namespace corvane {
namespace {

// Bytes the source does not deliver stay zero, so a short read still yields the value of the
// delivered bytes. For example, width 2 with bytes 0x34 0x12 gives 0x1234.
uint64_t readLittleEndian(InputDataSource& source, uint32_t width) {
  uint8_t bytes[8] = {};
  source.readBytes(bytes, width);
  return loadLE64(bytes);
}

// UTF-8 to Windows-1252; nullopt when a character has no place in the code page.
std::optional<platform::SecretBytes> toWindows1252(std::string_view text) {
  platform::IconvConverter converter("UTF-8", "WINDOWS-1252");
  // Each Windows-1252 character takes one byte and each UTF-8 character takes at least one, so
  // text.size() bytes suffice. The buffer is then cut to what was written.
  platform::SecretBytes out(text.size() + 4);
  auto written = converter.convertInto(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), out.mutableSpan());
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

}  // namespace

uint8_t Utils::readInt8LE(InputDataSource& source) { return static_cast<uint8_t>(readLittleEndian(source, 1)); }
uint16_t Utils::readInt16LE(InputDataSource& source) { return static_cast<uint16_t>(readLittleEndian(source, 2)); }
uint32_t Utils::readInt32LE(InputDataSource& source) { return static_cast<uint32_t>(readLittleEndian(source, 4)); }
uint64_t Utils::readInt64LE(InputDataSource& source) { return readLittleEndian(source, 8); }

ByteBuffer Utils::createByteBufferForString(std::string_view string, uint32_t coding) {
  if (coding == kUTF8StringEncoding) {
    // Invalid UTF-8 gives the same empty buffer as an unknown coding, so callers cannot tell the
    // two apart.
    if (!isValidUtf8(string)) return ByteBuffer();
    return ByteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(string.data()), string.size()));
  }
  if (coding == kWindowsCP1252StringEncoding) {
    auto bytes = toWindows1252(string);
    if (!bytes) return ByteBuffer();
    return ByteBuffer(bytes->span());
  }
  return ByteBuffer();
}

platform::SecretBytes Utils::encodeSecret(std::string_view string, uint32_t coding) {
  if (coding == kUTF8StringEncoding) {
    if (!isValidUtf8(string)) return {};
    return platform::SecretBytes(std::span(reinterpret_cast<const uint8_t*>(string.data()), string.size()));
  }
  if (coding == kWindowsCP1252StringEncoding) {
    if (auto bytes = toWindows1252(string)) return std::move(*bytes);
  }
  return {};
}

std::string Utils::hexDumpData(std::span<const uint8_t> data) {
  return hexDumpBytes(data.data(), static_cast<int64_t>(data.size()));
}

std::string Utils::hexDumpBytes(const uint8_t* bytes, int64_t length) {
  std::string out;
  char cell[16];
  // Each line holds an 8-digit hex offset, then 16 byte cells in groups of 4, then a
  // printable-ASCII column between bars. A short last line pads both columns with spaces so the
  // bars line up.
  for (int64_t line = 0; line < length; line += 16) {
    std::snprintf(cell, sizeof cell, "%08X ", static_cast<unsigned>(line));
    out += cell;
    for (int i = 0; i < 16; ++i) {
      if (line + i < length) {
        std::snprintf(cell, sizeof cell, " %02X", bytes[line + i]);
        out += cell;
      } else {
        out += "   ";
      }
      if (i % 4 == 3) out += ' ';
    }
    out += " |";
    for (int i = 0; i < 16; ++i) {
      if (line + i >= length) {
        out += ' ';
        continue;
      }
      uint8_t c = bytes[line + i];
      out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    out += "|\n";
  }
  return out;
}

std::vector<uint8_t> Utils::randomBytes(uint32_t n) { return platform::randomBytes(n); }

bool Utils::isValidUtf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // Lead bytes C0 and C1 can only begin overlong two-byte forms, and F5 to FF would exceed
    // U+10FFFF, so they fall to the rejecting branch.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // This catches the remaining overlong forms, surrogates and values too large. For example, E0
    // 80 80 decodes to 0 with length 3, which is below 0x800, and F4 90 80 80 decodes to 0x110000.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

}  // namespace corvane

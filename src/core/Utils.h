#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteBuffer.h"
#include "platform/SecretBytes.h"

namespace corvane {

class InputDataSource;

// Stateless helpers: little-endian reads, string encodings, hex dumps, random bytes.
class Utils {
 public:
  // The platform's string-encoding numbers that the formats use.
  static constexpr uint32_t kUTF8StringEncoding = 4;
  static constexpr uint32_t kWindowsCP1252StringEncoding = 12;

  // One read of the width; the value is assembled little-endian whatever the host.
  // Bytes the source did not deliver count as zero.
  static uint8_t readInt8LE(InputDataSource& source);
  static uint16_t readInt16LE(InputDataSource& source);
  static uint32_t readInt32LE(InputDataSource& source);
  static uint64_t readInt64LE(InputDataSource& source);

  // The string's bytes in the encoding, without a terminating zero; an empty
  // buffer when the string cannot be represented in the encoding.
  static ByteBuffer createByteBufferForString(std::string_view string, uint32_t coding);
  // The same for a secret (a master password), into wiped storage.
  static platform::SecretBytes encodeSecret(std::string_view string, uint32_t coding);
  static bool emptyString(const std::optional<std::string>& string) { return !string || string->empty(); }

  static std::string hexDumpData(std::span<const uint8_t> data);
  static std::string hexDumpBytes(const uint8_t* bytes, int64_t length);
  static std::vector<uint8_t> randomBytes(uint32_t n);

  // Strict UTF-8 check: no overlong forms, no surrogates, nothing above U+10FFFF.
  static bool isValidUtf8(std::string_view text);
};

}  // namespace corvane

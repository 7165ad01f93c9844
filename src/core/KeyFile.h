#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/SecretBytes.h"

namespace corvane {

// The 32-byte key a key file contributes to the composite key, by the file's form:
// - XML of version 2.0: the hexadecimal text of Key/Data, checked against the
//   Hash attribute (the first 4 bytes of its SHA-256) when there is one;
// - text with "<Data>" ... "</Data>" whose Base64 decodes to 32 bytes (XML 1.0);
// - exactly 32 bytes: used as they are; exactly 64 hexadecimal digits: decoded;
// - anything else: the SHA-256 of the whole file.
class KeyFile {
 public:
  // nullopt when no regular file exists at the path (no key file is not an error).
  // A file that exists but cannot be read counts as empty, so the open fails
  // rather than trying a key without the file. XML 2.0 key files whose data is
  // not 64 hexadecimal digits raise "InvalidKeyFile"/"InvalidKeyFileData", those
  // whose hash does not match "InvalidKeyFile"/"KeyFileHashMismatch".
  static std::optional<platform::SecretBytes> read(const std::string& path);

  // The key of key-file contents; same failures as read().
  static platform::SecretBytes keyOf(std::span<const uint8_t> contents);
};

}  // namespace corvane

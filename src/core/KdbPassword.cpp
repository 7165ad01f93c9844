#include "core/KdbPassword.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/Base64.h"
#include "core/Utils.h"
#include "platform/AesTransform.h"
#include "platform/Digest.h"
#include "platform/MappedFile.h"

namespace corvane {
namespace {

using Key32 = std::array<uint8_t, 32>;

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An XML key file: the Base64 text between the first "<Data>" and the
// following "</Data>", when it decodes to exactly 32 bytes. Only files that
// read as ASCII text qualify.
std::optional<Key32> xmlKeyFileKey(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (b >= 0x80) return std::nullopt;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto open = text.find("<Data>");
  if (open == std::string_view::npos) return std::nullopt;
  auto start = open + 6;
  auto close = text.find("</Data>", start);
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<uint8_t> decoded;
  Base64::decode(text.substr(start, close - start), decoded);
  if (decoded.size() != 32) return std::nullopt;
  Key32 key;
  std::memcpy(key.data(), decoded.data(), 32);
  return key;
}

// 64 hexadecimal digits, decoded; nullopt when any character is not a hex digit.
std::optional<Key32> hexKeyFileKey(std::span<const uint8_t> bytes) {
  Key32 key;
  for (size_t i = 0; i < 32; ++i) {
    int hi = hexValue(bytes[2 * i]);
    int lo = hexValue(bytes[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return key;
}

}  // namespace

std::optional<Key32> KdbPassword::keyFileKey(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto mapping = platform::MappedFile::open(path);
  // A path that exists but cannot be read: hash nothing rather than silently
  // dropping the key file, so the open fails instead of trying the wrong key.
  std::span<const uint8_t> bytes = mapping ? mapping->bytes() : std::span<const uint8_t>();
  if (auto key = xmlKeyFileKey(bytes)) return key;
  if (bytes.size() == 32) {
    Key32 key;
    std::memcpy(key.data(), bytes.data(), 32);
    return key;
  }
  if (bytes.size() == 64) {
    if (auto key = hexKeyFileKey(bytes)) return key;
  }
  return platform::Digest::sha256(bytes);
}

ByteBuffer KdbPassword::createFinalKey32ForPasssword(const std::string& password, uint32_t coding, int kdbVersion,
                                                     const std::optional<std::string>& keyfile) const {
  ByteBuffer passwordBytes = Utils::createByteBufferForString(password, coding);
  Key32 composite = platform::Digest::sha256(passwordBytes.span());

  std::optional<Key32> fileKey;
  if (keyfile) fileKey = keyFileKey(*keyfile);
  if (fileKey) {
    uint8_t both[64];
    std::memcpy(both, composite.data(), 32);
    std::memcpy(both + 32, fileKey->data(), 32);
    composite = platform::Digest::sha256(both, sizeof both);
  } else if (kdbVersion == 4) {
    composite = platform::Digest::sha256(composite);
  }

  Key32 transformed;
  transformKeyHash(composite.data(), transformed.data());

  platform::Sha256 finalHash;
  finalHash.update(masterSeed_.span());
  finalHash.update(transformed);
  Key32 finalKey = finalHash.finish();
  return ByteBuffer(std::span<const uint8_t>(finalKey));
}

void KdbPassword::transformKeyHash(uint8_t* key, uint8_t* result) const {
  if (transformSeed_._size() < 32) throw std::runtime_error("transform seed shorter than 32 bytes");
  // Created once for all rounds: no allocation or set-up inside the loop.
  platform::AesTransform aes(transformSeed_._bytes());
  const uint64_t rounds = rounds_;
  const uint64_t step = rounds / 100;
  uint64_t done = 0;
  uint64_t sinceReport = 0;
  while (done < rounds) {
    if (sinceReport > step) {
      if (progress_) {
        char text[32];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(done) / static_cast<double>(rounds));
        progress_(text);
      }
      sinceReport = 0;
    }
    // Between reports the rounds run in one burst: both 16-byte halves
    // encrypted together, nothing else in the loop.
    uint64_t burst = std::min(rounds - done, step + 1 - sinceReport);
    aes.encrypt(key, burst);
    done += burst;
    sinceReport += burst;
  }
  platform::Sha256Digest digest = platform::Digest::sha256(key, 32);
  std::memcpy(result, digest.data(), 32);
}

}  // namespace corvane

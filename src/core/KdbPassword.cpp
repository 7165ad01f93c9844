#include "core/KdbPassword.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/Base64.h"
#include "core/Utils.h"
#include "platform/AesTransform.h"
#include "platform/Digest.h"
#include "platform/MappedFile.h"
#include "platform/SecretAllocator.h"

namespace corvane {
namespace {

using platform::SecretBytes;

SecretBytes sha256(std::span<const uint8_t> a, std::span<const uint8_t> b = {}) {
  platform::Sha256 hash;
  hash.update(a);
  hash.update(b);
  SecretBytes out(32);
  hash.final(out.data());
  return out;
}

int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An XML key file: the Base64 text between the first "<Data>" and the
// following "</Data>", when it decodes to exactly 32 bytes. Only files that
// read as ASCII text qualify.
std::optional<SecretBytes> xmlKeyFileKey(std::span<const uint8_t> bytes) {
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
  if (decoded.size() != 32) {
    platform::wipeMemory(decoded.data(), decoded.size());
    return std::nullopt;
  }
  SecretBytes key(decoded);
  platform::wipeMemory(decoded.data(), decoded.size());
  return key;
}

// 64 hexadecimal digits, decoded; nullopt when any character is not a hex digit.
std::optional<SecretBytes> hexKeyFileKey(std::span<const uint8_t> bytes) {
  SecretBytes key(32);
  for (size_t i = 0; i < 32; ++i) {
    int hi = hexValue(bytes[2 * i]);
    int lo = hexValue(bytes[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return key;
}

}  // namespace

std::optional<SecretBytes> KdbPassword::keyFileKey(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  auto mapping = platform::MappedFile::open(path);
  // A path that exists but cannot be read: hash nothing rather than silently
  // dropping the key file, so the open fails instead of trying the wrong key.
  std::span<const uint8_t> bytes = mapping ? mapping->bytes() : std::span<const uint8_t>();
  if (auto key = xmlKeyFileKey(bytes)) return key;
  if (bytes.size() == 32) return SecretBytes(bytes);
  if (bytes.size() == 64) {
    if (auto key = hexKeyFileKey(bytes)) return key;
  }
  return sha256(bytes);
}

SecretBytes KdbPassword::compositeKey(const platform::SecretText& password, uint32_t coding, int kdbVersion,
                                      const std::optional<std::string>& keyfile) {
  SecretBytes passwordBytes = Utils::encodeSecret(password.view(), coding);
  SecretBytes composite = sha256(passwordBytes.span());
  std::optional<SecretBytes> fileKey;
  if (keyfile) fileKey = keyFileKey(*keyfile);
  if (fileKey) return sha256(composite.span(), fileKey->span());
  if (kdbVersion == 4) return sha256(composite.span());
  return composite;
}

SecretBytes KdbPassword::transformedKey(const SecretBytes& composite) const {
  SecretBytes key = composite.clone();
  SecretBytes transformed(32);
  transformKeyHash(key.data(), transformed.data());
  return transformed;
}

SecretBytes KdbPassword::finalKey(const SecretBytes& transformed) const {
  return sha256(masterSeed_.span(), transformed.span());
}

SecretBytes KdbPassword::createFinalKey32ForPassword(const platform::SecretText& password, uint32_t coding,
                                                     int kdbVersion, const std::optional<std::string>& keyfile) const {
  return finalKey(transformedKey(compositeKey(password, coding, kdbVersion, keyfile)));
}

void KdbPassword::transformKeyHash(uint8_t* key, uint8_t* result) const {
  if (transformSeed_.size() < 32) throw std::logic_error("transform seed shorter than 32 bytes");
  // Created once for all rounds: no allocation or set-up inside the loop.
  platform::AesTransform aes(transformSeed_.data());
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
  platform::Sha256 hash;
  hash.update(key, 32);
  hash.final(result);
}

}  // namespace corvane

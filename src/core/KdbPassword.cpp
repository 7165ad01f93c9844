/*
 * Derives the final 32-byte key in three steps that createFinalKey32ForPassword chains.
 * compositeKey hashes the encoded password and mixes in a key-file key. transformedKey runs the
 * stored number of AES rounds keyed by the transform seed and hashes the result. finalKey hashes
 * the master seed followed by that result.
 */
#include "core/KdbPassword.h"


#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "core/KeyFile.h"
#include "core/Utils.h"
#include "platform/AesTransform.h"
#include "platform/Digest.h"

namespace corvane {
namespace {

using platform::SecretBytes;

// Hashes a followed by b as one message; with b left empty, it is the SHA-256 of a alone.
SecretBytes sha256(std::span<const uint8_t> a, std::span<const uint8_t> b = {}) {
  platform::Sha256 hash;
  hash.update(a);
  hash.update(b);
  SecretBytes out(32);
  hash.final(out.data());
  return out;
}

}  // namespace

std::optional<SecretBytes> KdbPassword::keyFileKey(const std::string& path) { return KeyFile::read(path); }

SecretBytes KdbPassword::compositeKey(const platform::SecretText& password, uint32_t coding, int kdbVersion,
                                      const std::optional<std::string>& keyfile) {
  SecretBytes passwordBytes = Utils::encodeSecret(password.view(), coding);
  SecretBytes composite = sha256(passwordBytes.span());
  std::optional<SecretBytes> fileKey;
  if (keyfile) fileKey = keyFileKey(*keyfile);
  // A key-file key, when the path yields one, is hashed after the password hash, and the version
  // rule below is then not applied.
  if (fileKey) return sha256(composite.span(), fileKey->span());
  // Without a key-file key, version 4 hashes the password hash once more, while any other version
  // returns it as it is.
  if (kdbVersion == 4) return sha256(composite.span());
  return composite;
}

SecretBytes KdbPassword::transformedKey(const SecretBytes& composite) const {
  // A copy, because the rounds encrypt the key in place and the caller's composite must stay
  // unchanged.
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
        // The fraction done, e.g. "0.011000" after 11 of 1000 rounds.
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

/*
 * Picks the key derivation that the $UUID of a header's KDF parameters names, and draws new seeds
 * for a save. Each derivation checks its own parameters in its constructor.
 */
#include "core/kdb4/Kdf.h"

#include <algorithm>

#include "core/KdbFailures.h"
#include "core/kdb4/AesKdf.h"
#include "core/kdb4/Argon2Kdf.h"
#include "platform/Random.h"

namespace corvane {
namespace {

template <size_t N>
bool sameUuid(const VariantDictionary::Bytes& uuid, const std::array<uint8_t, N>& known) {
  // The size is checked first, so std::equal never reads past known, and a longer or shorter UUID
  // never matches.
  return uuid.size() == N && std::equal(uuid.begin(), uuid.end(), known.begin());
}

}  // namespace

std::unique_ptr<Kdf> Kdf::fromParameters(const VariantDictionary& parameters, const Limits& limits) {
  const auto* uuid = parameters.get<VariantDictionary::Bytes>(kUuidKey);
  if (!uuid) throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedKdf);
  // Both AES-KDF UUIDs lead to the same class.
  if (sameUuid(*uuid, AesKdf::kUuid) || sameUuid(*uuid, AesKdf::kUuidKdbx3)) {
    return std::make_unique<AesKdf>(parameters, limits);
  }
  if (sameUuid(*uuid, Argon2Kdf::kUuidArgon2d)) {
    return std::make_unique<Argon2Kdf>(Argon2Kdf::Variant::D, parameters, limits);
  }
  if (sameUuid(*uuid, Argon2Kdf::kUuidArgon2id)) {
    return std::make_unique<Argon2Kdf>(Argon2Kdf::Variant::ID, parameters, limits);
  }
  throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedKdf);
}

void Kdf::reseedBytes(const char* key) {
  const auto* seed = parameters_.get<VariantDictionary::Bytes>(key);
  // A seed of the same length replaces the old one, so a 16-byte salt gets 16 new bytes; a key
  // that is absent gets 32 bytes.
  size_t size = seed ? seed->size() : 32;
  parameters_.set(key, platform::randomBytes(size));
}

}  // namespace corvane

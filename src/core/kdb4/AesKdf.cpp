/*
 * Implements AES-KDF for KDBX 4. The constructor checks the R and S parameters and newParameters
 * makes a fresh set. transform runs the rounds in bursts so that progress can be reported between
 * them.
 */
#include "core/kdb4/AesKdf.h"

#include <cstdio>

#include "core/KdbFailures.h"
#include "platform/AesTransform.h"
#include "platform/Digest.h"
#include "platform/Random.h"

namespace corvane {
namespace {
constexpr size_t kSeedSize = 32;
}

AesKdf::AesKdf(VariantDictionary parameters, const Limits& limits) : Kdf(std::move(parameters)) {
  const auto* rounds = parameters_.get<uint64_t>(kRounds);
  const auto* seed = parameters_.get<VariantDictionary::Bytes>(kSeed);
  // A missing rounds value, or a seed that is absent or not 32 bytes long, is a malformed header;
  // too many rounds is reported as unsupported instead.
  if (!rounds || !seed || seed->size() != kSeedSize) {
    throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidKdfParameters);
  }
  if (*rounds > limits.maxRounds) throw KdbFailure(FailureCode::Unsupported, failure::kTooManyRounds);
  rounds_ = *rounds;
}

VariantDictionary AesKdf::newParameters(uint64_t rounds) {
  VariantDictionary parameters;
  parameters.set(kUuidKey, VariantDictionary::Bytes(kUuid.begin(), kUuid.end()));
  parameters.set(kRounds, rounds);
  parameters.set(kSeed, platform::randomBytes(kSeedSize));
  return parameters;
}

platform::SecretBytes AesKdf::transform(const platform::SecretBytes& compositeKey) const {
  platform::SecretBytes key = compositeKey.clone();
  const auto& seed = *parameters_.get<VariantDictionary::Bytes>(kSeed);
  platform::AesTransform aes(seed.data());
  // Progress roughly every hundredth of the rounds, as for the 3.x transform.
  const uint64_t step = rounds_ / 100 + 1;
  for (uint64_t done = 0; done < rounds_;) {
    uint64_t burst = std::min(rounds_ - done, step);
    aes.encrypt(key.data(), burst);
    done += burst;
    // Nothing is reported after the final burst; with zero rounds the result is just the SHA-256
    // of the composite key.
    if (progress_ && done < rounds_) {
      char text[32];
      std::snprintf(text, sizeof text, "%f", static_cast<double>(done) / static_cast<double>(rounds_));
      progress_(text);
    }
  }
  platform::Sha256Digest digest = platform::Digest::sha256(key.span());
  platform::SecretBytes result{std::span<const uint8_t>(digest)};
  std::fill(digest.begin(), digest.end(), 0);
  return result;
}

}  // namespace corvane

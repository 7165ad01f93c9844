#include "core/kdb4/Argon2Kdf.h"

#include <argon2.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/KdbFailures.h"
#include "platform/Random.h"

namespace corvane {
namespace {

constexpr size_t kOutputSize = 32;
constexpr size_t kNewSaltSize = 32;
constexpr uint64_t kMinMemoryPerLaneKiB = 8;

[[noreturn]] void invalid() { throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidKdfParameters); }
[[noreturn]] void unsupported() { throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedKdfParameters); }

// Optional byte arrays must be byte arrays when present.
const VariantDictionary::Bytes* optionalBytes(const VariantDictionary& parameters, const char* key) {
  const VariantDictionary::Value* value = parameters.find(key);
  if (!value) return nullptr;
  const auto* bytes = std::get_if<VariantDictionary::Bytes>(value);
  if (!bytes) invalid();
  return bytes;
}

}  // namespace

// Every check here runs before anything is allocated: the memory a file asks
// for is refused by its number, never by trying.
Argon2Kdf::Argon2Kdf(Variant variant, VariantDictionary parameters, const Limits& limits)
    : Kdf(std::move(parameters)), variant_(variant) {
  const auto* salt = parameters_.get<VariantDictionary::Bytes>(kSalt);
  const auto* parallelism = parameters_.get<uint32_t>(kParallelism);
  const auto* memory = parameters_.get<uint64_t>(kMemory);
  const auto* iterations = parameters_.get<uint64_t>(kIterations);
  const auto* version = parameters_.get<uint32_t>(kVersion);
  if (!salt || !parallelism || !memory || !iterations || !version) invalid();
  const auto* secret = optionalBytes(parameters_, kSecretKey);
  const auto* associated = optionalBytes(parameters_, kAssociatedData);

  if (salt->size() < ARGON2_MIN_SALT_LENGTH || salt->size() > ARGON2_MAX_SALT_LENGTH) invalid();
  if (secret && secret->size() > ARGON2_MAX_SECRET) invalid();
  if (associated && associated->size() > ARGON2_MAX_AD_LENGTH) invalid();
  if (*version != ARGON2_VERSION_10 && *version != ARGON2_VERSION_13) invalid();
  if (*parallelism == 0 || *iterations == 0) invalid();
  if (*memory / 1024 < kMinMemoryPerLaneKiB * *parallelism) invalid();

  if (*parallelism > kMaxLanes) unsupported();
  if (*memory > limits.maxMemoryBytes || *memory / 1024 > ARGON2_MAX_MEMORY) unsupported();
  if (*iterations > limits.maxRounds || *iterations > ARGON2_MAX_TIME) unsupported();
  if (*iterations > kMaxWorkKiB / (*memory / 1024)) unsupported();

  parallelism_ = *parallelism;
  memoryKiB_ = *memory / 1024;
  iterations_ = *iterations;
  version_ = *version;
}

VariantDictionary Argon2Kdf::newParameters(Variant variant, uint64_t memoryBytes, uint64_t iterations,
                                           uint32_t parallelism) {
  const auto& uuid = variant == Variant::D ? kUuidArgon2d : kUuidArgon2id;
  VariantDictionary parameters;
  parameters.set(kUuidKey, VariantDictionary::Bytes(uuid.begin(), uuid.end()));
  parameters.set(kSalt, platform::randomBytes(kNewSaltSize));
  parameters.set(kParallelism, parallelism);
  parameters.set(kMemory, memoryBytes);
  parameters.set(kIterations, iterations);
  parameters.set(kVersion, static_cast<uint32_t>(ARGON2_VERSION_13));
  return parameters;
}

uint64_t Argon2Kdf::calibrateIterations(Variant variant, uint64_t memoryBytes, uint32_t parallelism,
                                        double seconds) {
  platform::SecretBytes key(32);
  auto timed = [&](uint64_t passes) {
    Argon2Kdf probe(variant, newParameters(variant, memoryBytes, passes, parallelism), Limits{});
    auto start = std::chrono::steady_clock::now();
    probe.transform(key);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  // The first pass also allocates and fills the memory, which costs more than
  // a later pass: the cost of one more pass is told by one and three passes.
  const double one = timed(1);
  const double three = timed(3);
  double perPass = (three - one) / 2;
  if (perPass <= 0) perPass = three / 3;  // a busy machine's noise
  // n passes take about one + (n - 1) * perPass.
  double iterations = std::floor(1 + (seconds - one) / std::max(perPass, 1e-6));
  return static_cast<uint64_t>(std::clamp(iterations, 1.0, 1e6));
}

platform::SecretBytes Argon2Kdf::transform(const platform::SecretBytes& compositeKey) const {
  const auto& salt = *parameters_.get<VariantDictionary::Bytes>(kSalt);
  const auto* secret = parameters_.get<VariantDictionary::Bytes>(kSecretKey);
  const auto* associated = parameters_.get<VariantDictionary::Bytes>(kAssociatedData);
  // libargon2 may clear the password and secret it is given: hand it copies.
  platform::SecretBytes password = compositeKey.clone();
  platform::SecretBytes secretCopy = secret ? platform::SecretBytes(std::span<const uint8_t>(*secret)) : platform::SecretBytes();
  platform::SecretBytes output(kOutputSize);

  argon2_context context{};
  context.out = output.data();
  context.outlen = static_cast<uint32_t>(output.size());
  context.pwd = password.data();
  context.pwdlen = static_cast<uint32_t>(password.size());
  context.salt = const_cast<uint8_t*>(salt.data());
  context.saltlen = static_cast<uint32_t>(salt.size());
  context.secret = secretCopy.empty() ? nullptr : secretCopy.data();
  context.secretlen = static_cast<uint32_t>(secretCopy.size());
  context.ad = associated && !associated->empty() ? const_cast<uint8_t*>(associated->data()) : nullptr;
  context.adlen = associated ? static_cast<uint32_t>(associated->size()) : 0;
  context.t_cost = static_cast<uint32_t>(iterations_);
  context.m_cost = static_cast<uint32_t>(memoryKiB_);
  context.lanes = parallelism_;
  context.threads = parallelism_;  // every lane in parallel
  context.version = version_;
  context.flags = ARGON2_DEFAULT_FLAGS;
  // libargon2 allocates the memory matrix itself and wipes it before freeing it.
  int result = argon2_ctx(&context, variant_ == Variant::D ? Argon2_d : Argon2_id);
  // Parameters were checked: what fails now is memory or threads the machine does not give.
  if (result != ARGON2_OK) unsupported();
  return output;
}

}  // namespace corvane

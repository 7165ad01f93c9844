// The key transform against a plain AES-256-ECB loop over 32 bytes, in the
// same run: the transform should cost no more than the AES it must do.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "core/KdbPassword.h"
#include "platform/AesTransform.h"

namespace {

// All three benchmarks share this count, so their rounds_per_s figures compare the same amount of
// AES work per iteration.
constexpr uint64_t kRounds = 2'000'000;

void BM_KeyTransform(benchmark::State& state) {
  corvane::KdbPassword password;
  std::array<uint8_t, 32> seed{};
  // The same 0x42 seed is the AES key in every benchmark here.
  seed.fill(0x42);
  password.set_transformSeed(corvane::platform::SecretBytes(seed));
  password.set_rounds(kRounds);
  uint64_t reports = 0;
  // Counts progress callbacks; the reports counter shows how many fall on one run of kRounds
  // rounds.
  password.setProgressReport([&reports](const std::string&) { ++reports; });
  std::array<uint8_t, 32> key{}, result{};
  for (auto _ : state) {
    // One call runs all kRounds rounds over key into result.
    password.transformKeyHash(key.data(), result.data());
    benchmark::DoNotOptimize(result);
  }
  // kIsRate divides by elapsed time: 3 iterations of 2,000,000 rounds in 1.5 s show 4,000,000
  // rounds per second.
  state.counters["rounds_per_s"] =
      benchmark::Counter(static_cast<double>(kRounds) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["reports"] = static_cast<double>(reports) / static_cast<double>(state.iterations());
}

// The transform's inner loop on the cryptor path (processors without AES instructions).
void BM_TransformCryptorPath(benchmark::State& state) {
  std::array<uint8_t, 32> seed{};
  seed.fill(0x42);
  corvane::platform::AesTransform aes(seed.data());
  // Forced even where AES instructions exist, so the figure is that path's.
  aes.forceCryptor();
  std::array<uint8_t, 32> block{};
  for (auto _ : state) {
    aes.encrypt(block.data(), kRounds);
    benchmark::DoNotOptimize(block);
  }
  state.counters["rounds_per_s"] =
      benchmark::Counter(static_cast<double>(kRounds) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_AesEcb32Reference(benchmark::State& state) {
  std::array<uint8_t, 32> seed{};
  seed.fill(0x42);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, seed.data(), nullptr);
  // With padding off, each 32-byte update encrypts exactly two 16-byte blocks.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::array<uint8_t, 32> block{};
  for (auto _ : state) {
    for (uint64_t i = 0; i < kRounds; ++i) {
      int outl = 0;
      // The output overwrites the input, so each round encrypts the previous round's result.
      EVP_EncryptUpdate(ctx.get(), block.data(), &outl, block.data(), 32);
    }
    benchmark::DoNotOptimize(block);
  }
  state.counters["rounds_per_s"] =
      benchmark::Counter(static_cast<double>(kRounds) * state.iterations(), benchmark::Counter::kIsRate);
}

// Each benchmark is timed for at least half a second, and the reference is registered first.
BENCHMARK(BM_AesEcb32Reference)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_KeyTransform)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_TransformCryptorPath)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();

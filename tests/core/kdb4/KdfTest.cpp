// The KDBX 4 key derivations: known answers for AES-KDF and Argon2, and the
// parameter checks that run before anything is allocated or derived.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

#include "core/KdbFailures.h"
#include "core/kdb4/AesKdf.h"
#include "core/kdb4/Argon2Kdf.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using Bytes = VariantDictionary::Bytes;
using test::fromHex;
using test::toHex;

// Builds the KDF through the same parameter checks a reader uses. Default-constructed limits apply
// unless a test passes its own. The input key is wrapped in SecretBytes before the transform, and
// the result comes back as hex so it compares directly with the vector strings. A refused
// parameter set throws out of fromParameters before any transform runs.
std::string derive(const VariantDictionary& parameters, const Bytes& key, Kdf::Limits limits = {}) {
  auto kdf = Kdf::fromParameters(parameters, limits);
  platform::SecretBytes out = kdf->transform(platform::SecretBytes(std::span<const uint8_t>(key)));
  return toHex(out.data(), out.size());
}

// Each fixture vector is run under both AES-KDF identifiers, so the KDBX 4 UUID and the KDBX 3
// UUID must select the same transform. The expected value is the SHA-256 of the transformed key,
// so transform returns that hash and not the raw AES output.
TEST(Kdf, AesKdfMatchesKnownAnswers) {
  CORVANE_REQUIRE_FIXTURES();
  std::ifstream in(test::fixturesDir() / "kdf-vectors.json");
  auto doc = nlohmann::json::parse(in);
  // An empty vector list would let the loop pass without checking anything.
  ASSERT_FALSE(doc["vectors"].empty());
  for (const auto& v : doc["vectors"]) {
    for (const auto& uuid : {AesKdf::kUuid, AesKdf::kUuidKdbx3}) {
      VariantDictionary p;
      p.set(Kdf::kUuidKey, Bytes(uuid.begin(), uuid.end()));
      // The rounds are stored as uint64_t because a dictionary value is found only under its own
      // type, and AES-KDF reads rounds as UInt64.
      p.set(AesKdf::kRounds, v["rounds"].get<uint64_t>());
      p.set(AesKdf::kSeed, fromHex(v["transform_seed_hex"]));
      EXPECT_EQ(derive(p, fromHex(v["input_key_hex"])), v["sha256_of_transformed_hex"].get<std::string>())
          << v["rounds"];
    }
  }
}

// The published Argon2 (version 0x13) test vectors: password 32 x 01, salt
// 16 x 02, secret 8 x 03, associated data 12 x 04, 32 KiB, 3 passes, 4 lanes.
TEST(Kdf, Argon2MatchesPublishedVectors) {
  struct Case {
    Argon2Kdf::Variant variant;
    const char* tag;
  } cases[] = {
      {Argon2Kdf::Variant::D, "512b391b6f1162975371d30919734294f868e3be3984f3c1a13a4db9fabe4acb"},
      {Argon2Kdf::Variant::ID, "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659"},
  };
  for (const Case& c : cases) {
    // The second argument is memory in bytes (32 KiB), then passes and lanes. The salt that
    // newParameters draws is overwritten just below, so the output is fixed.
    VariantDictionary p = Argon2Kdf::newParameters(c.variant, 32 * 1024, 3, 4);
    p.set(Argon2Kdf::kSalt, Bytes(16, 0x02));
    p.set(Argon2Kdf::kSecretKey, Bytes(8, 0x03));
    p.set(Argon2Kdf::kAssociatedData, Bytes(12, 0x04));
    EXPECT_EQ(derive(p, Bytes(32, 0x01)), c.tag);
  }
}

// Reseeding may draw only a new salt. Every other key keeps its value, and all keys keep their
// position.
TEST(Kdf, ReseedKeepsEverythingButTheSeed) {
  auto kdf = Kdf::fromParameters(Argon2Kdf::newParameters(Argon2Kdf::Variant::ID, 64 * 1024, 2, 2), {});
  // A copy is taken here because parameters() is read again after reseed and is compared as a
  // reference.
  VariantDictionary before = kdf->parameters();
  kdf->reseed();
  const VariantDictionary& after = kdf->parameters();
  // Same count and, through the loop, the same key at each index, so reseed neither adds, drops
  // nor reorders items.
  ASSERT_EQ(after.items().size(), before.items().size());
  for (size_t i = 0; i < after.items().size(); ++i) {
    const auto& [key, value] = after.items()[i];
    EXPECT_EQ(key, before.items()[i].first);
    if (key == Argon2Kdf::kSalt) {
      EXPECT_NE(value, before.items()[i].second);
      // The fresh salt is 32 bytes, whatever length the old one had.
      EXPECT_EQ(std::get<Bytes>(value).size(), 32u);
    } else {
      EXPECT_EQ(value, before.items()[i].second) << key;
    }
  }
}

TEST(Kdf, ParametersAreCheckedBeforeAnyDerivation) {
  // Starts from valid Argon2d parameters (1 MiB, 2 passes, 2 lanes) and lets each case break one
  // thing.
  auto argon2 = [](auto edit) {
    VariantDictionary p = Argon2Kdf::newParameters(Argon2Kdf::Variant::D, 1 << 20, 2, 2);
    edit(p);
    return p;
  };
  // Valid AES-KDF parameters with 100 rounds, edited per case.
  auto aes = [](auto edit) {
    VariantDictionary p = AesKdf::newParameters(100);
    edit(p);
    return p;
  };
  // Unsupported marks well-formed values beyond what the limits allow. InvalidHeader marks values
  // that are malformed or impossible. The reason string tells the cases within one code apart.
  struct Case {
    const char* what;
    VariantDictionary parameters;
    FailureCode code;
    const char* reason;
  } cases[] = {
      {"no $UUID", argon2([](auto& p) { p = VariantDictionary(); }), FailureCode::Unsupported, failure::kUnsupportedKdf},
      {"unknown $UUID", argon2([](auto& p) { p.set(Kdf::kUuidKey, Bytes(16, 0xAB)); }), FailureCode::Unsupported,
       failure::kUnsupportedKdf},
      {"$UUID a string", argon2([](auto& p) { p.set(Kdf::kUuidKey, std::string(16, 'x')); }),
       FailureCode::Unsupported, failure::kUnsupportedKdf},
      {"memory 1 TiB", argon2([](auto& p) { p.set(Argon2Kdf::kMemory, uint64_t{1} << 40); }),
       FailureCode::Unsupported, failure::kUnsupportedKdfParameters},
      {"1,000 lanes", argon2([](auto& p) {
         // A thousand lanes need at least 1000 × 8 KiB, about 7.8 MiB. This is why memory is
         // raised to 16 MiB, so that only the lane count is refused and not the per-lane minimum.
         p.set(Argon2Kdf::kParallelism, uint32_t{1000});
         p.set(Argon2Kdf::kMemory, uint64_t{16} << 20);
       }),
       FailureCode::Unsupported, failure::kUnsupportedKdfParameters},
      {"2^40 iterations", argon2([](auto& p) { p.set(Argon2Kdf::kIterations, uint64_t{1} << 40); }),
       FailureCode::Unsupported, failure::kUnsupportedKdfParameters},
      {"hours of work", argon2([](auto& p) { p.set(Argon2Kdf::kIterations, uint64_t{1} << 23); }),
       FailureCode::Unsupported, failure::kUnsupportedKdfParameters},
      {"parallelism 0", argon2([](auto& p) { p.set(Argon2Kdf::kParallelism, uint32_t{0}); }),
       FailureCode::InvalidHeader, failure::kInvalidKdfParameters},
      {"iterations 0", argon2([](auto& p) { p.set(Argon2Kdf::kIterations, uint64_t{0}); }),
       FailureCode::InvalidHeader, failure::kInvalidKdfParameters},
      {"memory below 8 KiB a lane", argon2([](auto& p) { p.set(Argon2Kdf::kMemory, uint64_t{15 * 1024}); }),
       FailureCode::InvalidHeader, failure::kInvalidKdfParameters},
      {"version 0x12", argon2([](auto& p) { p.set(Argon2Kdf::kVersion, uint32_t{0x12}); }),
       FailureCode::InvalidHeader, failure::kInvalidKdfParameters},
      {"memory as UInt32", argon2([](auto& p) { p.set(Argon2Kdf::kMemory, uint32_t{1 << 20}); }),
       FailureCode::InvalidHeader, failure::kInvalidKdfParameters},
      {"salt of 4 bytes", argon2([](auto& p) { p.set(Argon2Kdf::kSalt, Bytes(4)); }), FailureCode::InvalidHeader,
       failure::kInvalidKdfParameters},
      {"secret as a string", argon2([](auto& p) { p.set(Argon2Kdf::kSecretKey, std::string("k")); }),
       FailureCode::InvalidHeader, failure::kInvalidKdfParameters},
      {"AES-KDF without rounds", aes([](auto& p) { p.set(AesKdf::kRounds, int64_t{5}); }), FailureCode::InvalidHeader,
       failure::kInvalidKdfParameters},
      {"AES-KDF seed of 16 bytes", aes([](auto& p) { p.set(AesKdf::kSeed, Bytes(16)); }), FailureCode::InvalidHeader,
       failure::kInvalidKdfParameters},
      {"AES-KDF rounds above the limit", aes([](auto& p) { p.set(AesKdf::kRounds, (uint64_t{1} << 30) + 1); }),
       FailureCode::Unsupported, failure::kTooManyRounds},
  };
  // The rounds limit makes 2^30 + 1 exactly one over the limit. The 1 GiB memory limit refuses the
  // 1 TiB case, while the helper's 1 MiB stays well under it.
  Kdf::Limits limits;
  limits.maxRounds = uint64_t{1} << 30;
  limits.maxMemoryBytes = 1ull << 30;
  for (const Case& c : cases) {
    try {
      // Any set that fromParameters returns for counts as accepted and fails the case. The checks
      // must throw during construction, before anything is derived.
      Kdf::fromParameters(c.parameters, limits);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const KdbFailure& f) {
      EXPECT_EQ(f.code(), c.code) << c.what;
      EXPECT_EQ(f.reason(), c.reason) << c.what;
    }
  }
  // The reader's default memory limit is 4 GiB: exactly that is accepted (not derived here).
  VariantDictionary atLimit = argon2([](auto& p) { p.set(Argon2Kdf::kMemory, uint64_t{4} << 30); });
  // Only construction runs here, so the 4 GiB are checked against the default limits but never
  // allocated.
  EXPECT_NO_THROW(Kdf::fromParameters(atLimit, {}));
}

}  // namespace
}  // namespace corvane

/*
 * Checks how KdbPassword derives the 32-byte key from a password and an optional key file.
 * Known-answer vectors from a fixture drive transformKeyHash directly, and referenceKey rebuilds
 * the whole derivation from the digest and cipher primitives to compare against
 * createFinalKey32ForPassword for versions 3 and 4. The remaining tests cover each form a key file
 * may take and how often progress is reported for a given round count.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

#include "platform/Base64.h"
#include "core/KdbPassword.h"
#include "core/Utils.h"
#include "platform/Cryptor.h"
#include "platform/Digest.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using test::fromHex;
using test::toHex;

TEST(KdbPassword, TransformMatchesKnownAnswers) {
  CORVANE_REQUIRE_FIXTURES();
  std::ifstream in(test::fixturesDir() / "kdf-vectors.json");
  auto doc = nlohmann::json::parse(in);
  ASSERT_FALSE(doc["vectors"].empty());
  for (const auto& v : doc["vectors"]) {
    KdbPassword password;
    password.set_transformSeed(platform::SecretBytes(fromHex(v["transform_seed_hex"])));
    password.set_rounds(v["rounds"].get<uint64_t>());
    auto key = fromHex(v["input_key_hex"]);
    uint8_t result[32];
    // transformKeyHash changes key in place to the transformed value and writes the SHA-256 of
    // that value to result; both are checked.
    password.transformKeyHash(key.data(), result);
    EXPECT_EQ(toHex(key.data(), 32), v["transformed_hex"].get<std::string>()) << v["rounds"];
    EXPECT_EQ(toHex(result, 32), v["sha256_of_transformed_hex"].get<std::string>()) << v["rounds"];
  }
}

// Reference derivation written out step by step for a password-only key.
std::string referenceKey(const std::vector<uint8_t>& passwordBytes, int version, const std::vector<uint8_t>& seed,
                         const std::vector<uint8_t>& transformSeed, int rounds) {
  auto k = platform::Digest::sha256(passwordBytes);
  // Version 4 hashes the password hash once more before the transform; version 3 uses the single
  // hash as it is.
  if (version == 4) k = platform::Digest::sha256(k);
  platform::Cryptor aes(platform::Cryptor::Operation::Encrypt, platform::Cryptor::Mode::EcbNoPadding,
                        transformSeed.data(), nullptr);
  for (int i = 0; i < rounds; ++i) aes.processInPlace(k.data(), 32);
  auto t = platform::Digest::sha256(k);
  std::vector<uint8_t> all(seed);
  all.insert(all.end(), t.begin(), t.end());
  // The final key is SHA-256 of the master seed followed by the hash of the transformed value.
  auto f = platform::Digest::sha256(all);
  return toHex(f.data(), 32);
}

KdbPassword makePassword(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& transformSeed, int rounds) {
  KdbPassword p;
  p.set_masterSeed(platform::SecretBytes(seed));
  p.set_transformSeed(platform::SecretBytes(transformSeed));
  p.set_rounds(static_cast<uint64_t>(rounds));
  return p;
}

TEST(KdbPassword, PasswordOnlyKeysOfBothVersions) {
  std::vector<uint8_t> seed(16, 0x11), tseed(32, 0x22);
  KdbPassword p = makePassword(seed, tseed, 37);
  platform::SecretText pw("Grüße");
  std::vector<uint8_t> cp1252 = {'G', 'r', 0xFC, 0xDF, 'e'};
  std::vector<uint8_t> utf8(pw.bytes().begin(), pw.bytes().end());
  // The password is encoded as Windows-1252 for version 3 and as UTF-8 for version 4, so "Grüße"
  // becomes the 5 bytes in cp1252 for one and its UTF-8 bytes for the other.
  auto k3 = p.createFinalKey32ForPassword(pw, Utils::kWindowsCP1252StringEncoding, 3, std::nullopt);
  auto k4 = p.createFinalKey32ForPassword(pw, Utils::kUTF8StringEncoding, 4, std::nullopt);
  EXPECT_EQ(toHex(k3.data(), 32), referenceKey(cp1252, 3, seed, tseed, 37));
  EXPECT_EQ(toHex(k4.data(), 32), referenceKey(utf8, 4, seed, tseed, 37));
  // No file at the key-file path: the same key as no path at all.
  auto k3missing = p.createFinalKey32ForPassword(pw, Utils::kWindowsCP1252StringEncoding, 3, "/nonexistent/x.key");
  EXPECT_TRUE(k3 == k3missing);
  // A password outside Windows-1252 counts as the empty password.
  auto kOutside = p.createFinalKey32ForPassword(platform::SecretText("密码"), Utils::kWindowsCP1252StringEncoding, 3, std::nullopt);
  // The characters cannot be encoded in Windows-1252, so the empty byte string is hashed.
  EXPECT_EQ(toHex(kOutside.data(), 32), referenceKey({}, 3, seed, tseed, 37));
}

TEST(KdbPassword, KeyFileForms) {
  test::TempDir dir;
  std::vector<uint8_t> raw32(32);
  for (int i = 0; i < 32; ++i) raw32[i] = static_cast<uint8_t>(i * 7);
  std::string hex = toHex(raw32.data(), 32);
  std::string base64;
  for (auto b : Base64::encode(raw32)) base64 += static_cast<char>(b);
  std::vector<uint8_t> notHex64(64, 'z');
  std::vector<uint8_t> odd(100, 0x42);
  std::string xmlWrongLength = "<KeyFile><Key><Data>QUJD</Data></Key></KeyFile>";
  std::vector<uint8_t> xmlWrong(xmlWrongLength.begin(), xmlWrongLength.end());

  struct Case {
    const char* name;
    std::vector<uint8_t> content;
    std::vector<uint8_t> expectedKey;
  };
  auto sha = [](const std::vector<uint8_t>& b) {
    auto d = platform::Digest::sha256(b);
    return std::vector<uint8_t>(d.begin(), d.end());
  };
  std::string xml = "<?xml version=\"1.0\"?>\n<KeyFile><Meta><Version>1.00</Version></Meta><Key><Data>\n  " + base64 +
                    "\n</Data></Key></KeyFile>";
  // A key file may hold 32 raw bytes, 64 hex digits or XML whose Data element decodes to 32 bytes;
  // anything else, including 64 bytes that are not hex or XML that decodes to another length, is
  // used through its SHA-256.
  std::vector<Case> cases = {
      {"raw 32 bytes", raw32, raw32},
      {"64 hex digits", std::vector<uint8_t>(hex.begin(), hex.end()), raw32},
      {"64 bytes not hex: hashed", notHex64, sha(notHex64)},
      {"XML with 32 bytes of Base64", std::vector<uint8_t>(xml.begin(), xml.end()), raw32},
      {"XML decoding to 3 bytes: hashed", xmlWrong, sha(xmlWrong)},
      {"any other size: hashed", odd, sha(odd)},
      {"empty file: hashed", {}, sha({})},
  };
  for (const auto& c : cases) {
    // Every case rewrites the same file, so nothing left from the last case can change the result.
    std::string path = dir.file("k.key");
    test::writeFile(path, c.content);
    auto key = KdbPassword::keyFileKey(path);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(toHex(key->data(), 32), toHex(c.expectedKey.data(), 32)) << c.name;
  }
  EXPECT_FALSE(KdbPassword::keyFileKey(dir.file("absent.key")));
  // A path that names a directory gives no key, the same as a missing file.
  EXPECT_FALSE(KdbPassword::keyFileKey(dir.path().string())) << "a folder is not a key file";
}

TEST(KdbPassword, ProgressIsReportedAboutAHundredTimes) {
  struct Case {
    uint64_t rounds;
    size_t reports;
  } cases[] = {{0, 0}, {1, 0}, {5, 4}, {100, 49}, {1000, 90}, {123457, 99}};
  for (const auto& c : cases) {
    KdbPassword p = makePassword(std::vector<uint8_t>(16), std::vector<uint8_t>(32, 1), static_cast<int>(c.rounds));
    std::vector<std::string> reports;
    p.setProgressReport([&](const std::string& f) { reports.push_back(f); });
    uint8_t key[32] = {}, result[32];
    p.transformKeyHash(key, result);
    EXPECT_EQ(reports.size(), c.reports) << c.rounds << " rounds";
    if (c.rounds == 1000) {
      // The report is the fraction done, written with six decimals: 11 of 1000 rounds is 0.011000.
      EXPECT_EQ(reports.front(), "0.011000");  // after step + 1 = 11 rounds
    }
  }
}

}  // namespace
}  // namespace corvane

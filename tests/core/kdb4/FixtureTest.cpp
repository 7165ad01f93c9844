// Every KDBX file of the shared corpus and of its KDBX 4 corpus: opened and
// compared with the tree or the failure the manifest gives, then saved back
// and read again — by Corvane and by the independent readers — with the same
// content and, for KDBX 4, the same version, cipher and key derivation.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>

#include "Kdb4TestSupport.h"
#include "core/KdbFailures.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Kdbx4Reader.h"

namespace corvane::test {
namespace {

constexpr const char* kKdbx4Folder = "kdbx4";

// Names relative to the fixtures folder: "x.kdbx" for the shared corpus, "kdbx4/x.kdbx" for the KDBX 4 corpus.
std::vector<std::string> kdbxFixtures(bool kdbx4Corpus) {
  std::vector<std::string> names;
  const json* m = kdbx4Corpus ? kdbx4Manifest() : manifest();
  if (m) {
    for (auto& f : (*m)["files"]) {
      std::string name = f["file"];
      if (name.ends_with(".kdbx")) names.push_back(kdbx4Corpus ? std::string(kKdbx4Folder) + "/" + name : name);
    }
  }
  if (names.empty()) names.push_back("(no fixtures)");
  return names;
}

// The record of a fixture, and the folder its file names are relative to.
std::pair<const json*, std::filesystem::path> recordOf(const std::string& name) {
  if (name.starts_with(std::string(kKdbx4Folder) + "/")) {
    std::string file = name.substr(std::string(kKdbx4Folder).size() + 1);
    if (const json* m = kdbx4Manifest()) {
      for (auto& f : (*m)["files"]) {
        if (f["file"] == file) return {&f, fixturesDir() / kKdbx4Folder};
      }
    }
    return {nullptr, {}};
  }
  const json* record = manifestEntry(name);
  // A superseding record names its files relative to the KDBX 4 corpus.
  bool superseding = record && record->value("file", "").starts_with("../");
  return {record, superseding ? fixturesDir() / kKdbx4Folder : fixturesDir()};
}

std::string testName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// The key file the file manager pairs with a database: its path with ".key" appended.
std::string keyfileFor(const std::filesystem::path& db) { return db.string() + ".key"; }

// The slow file: a million transform rounds.
bool isSlow(const json& entry) {
  return entry["header"].is_object() && entry["header"].value("transform_rounds", 0) > 100000;
}

// KDF parameters but the seed or salt, which every save draws anew.
VariantDictionary withoutSeed(const VariantDictionary& parameters) {
  VariantDictionary kept;
  for (const auto& [key, value] : parameters.items()) {
    if (key != "S") kept.set(key, value);
  }
  return kept;
}

class KdbxFixture : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    auto [record, base] = recordOf(GetParam());
    entry_ = record;
    if (!entry_) GTEST_SKIP() << "the shared fixtures are not beside the repository (" << fixturesDir() << ")";
    path_ = base / (*entry_)["file"].get<std::string>();
    base_ = base;
    password_ = (*entry_)["password"];
  }

  const json* entry_ = nullptr;
  std::filesystem::path path_, base_;
  std::string password_;
};

TEST_P(KdbxFixture, OpensAsTheManifestSaysAndSurvivesASave) {
  const json& expected = *entry_;
  if (expected["expect"] == "fails") {
    auto start = std::chrono::steady_clock::now();
    try {
      openDatabase(path_, password_, keyfileFor(path_));
      FAIL() << "opened, expected " << expected["error"];
    } catch (const KdbFailure& e) {
      EXPECT_EQ(e.code(), failureCodeNamed(expected["error"]["name"].get<std::string>()));
      EXPECT_EQ(e.reason(), expected["error"]["reason"]);
    }
    // Refusals come before any costly key derivation (the slowest damaged file asks for 8 MiB).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    return;
  }

  const bool kdbx4 = expected["format"] == "kdbx4";
  Opened opened = openDatabase(path_, password_, keyfileFor(path_));
  ASSERT_EQ(opened.reader->format(), kdbx4 ? KdbFormat::Kdbx4 : KdbFormat::Kdbx3);
  json tree = snapshot(opened.kdb4());
  EXPECT_TRUE(tree == expected["tree"]) << "differences: " << json::diff(tree, expected["tree"]).dump(1);
  if (!kdbx4) {
    EXPECT_EQ(opened.kdb4().loadedRounds(), expected["header"]["transform_rounds"].get<uint64_t>());
  }

  // Save beside a copy of the key file and read it back.
  auto dir = makeTempDir("fixture");
  auto saved = dir / path_.filename();
  std::optional<std::string> keyfile;
  if (expected["key_file"].is_string()) {
    std::filesystem::copy_file(base_ / expected["key_file"].get<std::string>(), keyfileFor(saved));
    keyfile = keyfileFor(saved);
  }
  // Saved with the composite key of this save's password and key file.
  auto writer = opened.reader->writer();
  writer->persist(opened.kdb4(), saved.string(),
                  opened.reader->makeCompositeKey(platform::SecretText(password_), keyfileFor(saved)));
  // The document in memory still holds plain values after the save.
  EXPECT_TRUE(snapshot(opened.kdb4()) == expected["tree"]);

  Opened reopened = openDatabase(saved, password_, keyfileFor(saved));
  json again = snapshot(reopened.kdb4());
  EXPECT_TRUE(again == expected["tree"]) << "differences: " << json::diff(again, expected["tree"]).dump(1);
  if (kdbx4) {
    // Same version, cipher, compression, key derivation and public custom data; a fresh seed.
    const auto& before = static_cast<const Kdbx4Reader&>(*opened.reader).settings();
    const auto& after = static_cast<const Kdbx4Reader&>(*reopened.reader).settings();
    EXPECT_EQ(after.version, before.version);
    EXPECT_EQ(after.cipher, before.cipher);
    EXPECT_EQ(after.compression, before.compression);
    EXPECT_EQ(after.publicCustomData, before.publicCustomData);
    EXPECT_EQ(withoutSeed(after.kdf->parameters()), withoutSeed(before.kdf->parameters()));
    EXPECT_NE(after.kdf->parameters(), before.kdf->parameters()) << "the seed is drawn anew";
  } else {
    EXPECT_EQ(reopened.kdb4().loadedRounds(), Kdb4Writer().roundsFor(opened.kdb4()));
    if (expected["header"]["transform_rounds"] == 0) {
      // A save keeps at least the writer's default, so the peers can read this one too.
      EXPECT_EQ(reopened.kdb4().loadedRounds(), Kdb4Writer::kDefaultRounds);
    }
  }

  // The independent readers see the same content. Neither reads zero rounds.
  json expectedView = peerView(expected["tree"]);
  ASSERT_TRUE(haveKeepassxc()) << "keepassxc-cli is missing (scripts/packages/kdbx.txt installs it)";
  ASSERT_TRUE(havePykeepass()) << "pykeepass is missing (scripts/packages/kdbx.txt installs it)";
  // pykeepass takes an empty password for "no password" and cannot open such a file, ours or not;
  // and it runs the key transform in Python, seconds for the slow file (keepassxc-cli reads that one).
  bool askPykeepass = !password_.empty() && !isSlow(expected);
  // Both readers run at the same time.
  auto pkpRun = std::async(std::launch::async, [&] {
    return askPykeepass ? pykeepassView(saved, password_, keyfile) : std::nullopt;
  });
  auto kxcView = keepassxcView(saved, password_, keyfile);
  auto pkpView = pkpRun.get();
  ASSERT_TRUE(kxcView.has_value()) << "keepassxc-cli could not read " << saved;
  EXPECT_TRUE(*kxcView == expectedView) << "differences: " << json::diff(*kxcView, expectedView).dump(1);
  if (askPykeepass) {
    ASSERT_TRUE(pkpView.has_value()) << "pykeepass could not read " << saved;
    EXPECT_TRUE(*pkpView == expectedView) << "differences: " << json::diff(*pkpView, expectedView).dump(1);
  } else {
    std::cout << "[   NOTE   ] not read back by pykeepass: "
              << (password_.empty() ? "it does not open databases with an empty password" : "a million rounds in Python")
              << "\n";
  }
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Manifest, KdbxFixture, testing::ValuesIn(kdbxFixtures(false)), testName);
INSTANTIATE_TEST_SUITE_P(Kdbx4Manifest, KdbxFixture, testing::ValuesIn(kdbxFixtures(true)), testName);

}  // namespace
}  // namespace corvane::test

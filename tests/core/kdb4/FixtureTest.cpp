// Every KDBX file of the shared corpus: opened and compared with the tree or
// the failure the manifest gives, then saved back and read again — by
// Corvane and by the independent readers — with the same content.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>

#include "Kdb4TestSupport.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/KdbFailures.h"

namespace corvane::test {
namespace {

std::vector<std::string> kdbxFixtures() {
  std::vector<std::string> names;
  if (const json* m = manifest()) {
    for (auto& f : (*m)["files"]) {
      std::string name = f["file"];
      if (name.ends_with(".kdbx")) names.push_back(name);
    }
  }
  if (names.empty()) names.push_back("(no fixtures)");
  return names;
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

class KdbxFixture : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    entry_ = manifestEntry(GetParam());
    if (!entry_) GTEST_SKIP() << "the shared fixtures are not beside the repository (" << fixturesDir() << ")";
    path_ = fixturesDir() / GetParam();
    password_ = (*entry_)["password"];
  }

  const json* entry_ = nullptr;
  std::filesystem::path path_;
  std::string password_;
};

TEST_P(KdbxFixture, OpensAsTheManifestSaysAndSurvivesASave) {
  const json& expected = *entry_;
  if (expected["expect"] == "fails") {
    try {
      openDatabase(path_, password_, keyfileFor(path_));
      FAIL() << "opened, expected " << expected["error"];
    } catch (const KdbFailure& e) {
      EXPECT_EQ(e.code(), failureCodeNamed(expected["error"]["name"].get<std::string>()));
      EXPECT_EQ(e.reason(), expected["error"]["reason"]);
    }
    return;
  }

  Opened opened = openDatabase(path_, password_, keyfileFor(path_));
  ASSERT_NE(dynamic_cast<Kdb4Reader*>(opened.reader.get()), nullptr);
  json tree = snapshot(opened.kdb4());
  EXPECT_TRUE(tree == expected["tree"]) << "differences: " << json::diff(tree, expected["tree"]).dump(1);
  EXPECT_EQ(opened.kdb4().loadedRounds(), expected["header"]["transform_rounds"].get<uint64_t>());

  // Save beside a copy of the key file and read it back.
  auto dir = makeTempDir("fixture");
  auto saved = dir / GetParam();
  std::optional<std::string> keyfile;
  if (expected["key_file"].is_string()) {
    std::filesystem::copy_file(fixturesDir() / expected["key_file"].get<std::string>(), keyfileFor(saved));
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
  EXPECT_EQ(reopened.kdb4().loadedRounds(), Kdb4Writer().roundsFor(opened.kdb4()));

  // The independent readers see the same content. Neither reads zero rounds.
  json expectedView = peerView(expected["tree"]);
  if (expected["header"]["transform_rounds"] == 0) {
    // A save keeps at least the writer's default, so the peers can read this one too.
    EXPECT_EQ(reopened.kdb4().loadedRounds(), Kdb4Writer::kDefaultRounds);
  }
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

INSTANTIATE_TEST_SUITE_P(Manifest, KdbxFixture, testing::ValuesIn(kdbxFixtures()), testName);

}  // namespace
}  // namespace corvane::test

// Saving the open database: its own format and key, read back before it
// replaces the file, one version step per dirty save, a file changed on disk
// left alone, a change of master key, and peers reading what was saved.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>

#include "FilesTestSupport.h"
#include "PeerReaders.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::Folder;
using test::secret;

// One fixture database, its master password, and an optional key file. kdb1 chooses the file name,
// the expected format after reopening and which peer programs read it back.
struct Family {
  const char* fixture;
  const char* password;
  const char* keyFile;
  bool kdb1;
};

// Both formats, each once with a password alone and once with a password plus key file.
const Family kFamilies[] = {
    {"fkp-tree.kdb", "Kdb1-Tree!", nullptr, true},
    {"fkp-keyfile.kdb", "Kdb1-Key", "fkp-keyfile.kdb.key", true},
    {"pkp-full.kdbx", "Pkp-Full-2024", nullptr, false},
    {"keyfile-hex64.kdbx", "Hex64-Key-1", "keyfile-hex64.kdbx.key", false},
};

// Whether text is "PREFIX" then the pattern ("9" a digit, anything else itself) then "SUFFIX".
bool matchesShape(const std::string& text, const std::string& prefix, const std::string& pattern,
                  const std::string& suffix) {
  // Checking the length first keeps the indexing below in range. For example, "vault (conflict "
  // (16) plus the 19 pattern characters plus ").kdb" (5) needs exactly 40 characters.
  if (text.size() != prefix.size() + pattern.size() + suffix.size()) return false;
  if (!text.starts_with(prefix) || !text.ends_with(suffix)) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = text[prefix.size() + i];
    // The cast to unsigned char matters because passing a negative char, such as a UTF-8 byte, to
    // std::isdigit is undefined.
    if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(c)) : c != pattern[i]) return false;
  }
  return true;
}

std::string nameFor(const Family& family) { return family.kdb1 ? "db.kdb" : "db.kdbx"; }

TEST(FileManagerSave, EveryFamilySavesInItsOwnFormatOneVersionPerDirtySave) {
  CORVANE_REQUIRE_FIXTURES();
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.fixture);
    Folder f;
    const std::string name = nameFor(family);
    // The key file, when there is one, is copied beside the database as NAME.key.
    f.addFixture(family.fixture, name, family.keyFile ? std::optional<std::string>(family.keyFile) : std::nullopt);
    KdbTree* tree = f.manager->readFile(name, secret(family.password));
    ASSERT_TRUE(tree);

    auto before = test::readFile(f.path(name));
    // Permissions are captured now to prove later that saving rewrote the file without changing
    // them.
    const auto mode = fs::status(f.path(name)).permissions();
    // Nothing is dirty yet, so the save must report NothingToSave, leave the bytes as they were
    // and keep version 0.
    SaveResult untouched = f.manager->save();
    EXPECT_EQ(untouched.outcome, SaveResult::Outcome::NothingToSave);
    EXPECT_EQ(test::readFile(f.path(name)), before);
    EXPECT_EQ(f.manager->getVersionForFilename(name), 0);

    // The password holds a two-byte UTF-8 character, so peers must read the same bytes back, not
    // just ASCII.
    test::addEntry(*tree, test::firstGroup(*tree), "Saved entry", "s3cret-\xc3\xbc-1");
    f.manager->set_dirty(true);
    SaveResult first = f.manager->save();
    EXPECT_EQ(first.outcome, SaveResult::Outcome::Saved);
    EXPECT_EQ(first.savedFilename, name);
    EXPECT_FALSE(f.manager->_dirty());
    ASSERT_TRUE(f.storedRecord(name));
    EXPECT_EQ(f.storedRecord(name)->version, 1);
    // A local save leaves the record not synchronized.
    EXPECT_FALSE(f.storedRecord(name)->isSynchronized);

    test::addEntry(*tree, test::firstGroup(*tree), "Second entry", "two");
    f.manager->set_dirty(true);
    // This second dirty save must not be treated as a change made on disk by someone else; the
    // manager has to recognise the file it just wrote.
    EXPECT_EQ(f.manager->save().outcome, SaveResult::Outcome::Saved) << "the saved file is what the manager remembers";
    // Not dirty after the previous save, so this writes nothing and the version stays at 2: one
    // step per dirty save.
    f.manager->save();
    EXPECT_EQ(f.storedRecord(name)->version, 2);
    EXPECT_EQ(fs::status(f.path(name)).permissions(), mode) << "a saved file keeps its permissions";

    std::vector<std::string> leftovers;
    // Only the database, its key file and names starting with ".download" may remain; any other
    // name, such as a temporary file from saving, is a leftover.
    for (const auto& entry : fs::directory_iterator(f.data)) {
      std::string n = entry.path().filename();
      if (n != name && n != name + ".key" && !n.starts_with(".download")) leftovers.push_back(n);
    }
    // Google Test builds the streamed message only when the expectation fails, so front() is
    // reached only when there is at least one leftover.
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();

    // A fresh manager and settings store over the same folder, so the reopen reads only what
    // reached the disk.
    f.restart();
    KdbTree* reopened = f.manager->readFile(name, secret(family.password));
    // KDBX fixtures are expected to come back as Kdbx3 after being saved.
    EXPECT_EQ(f.manager->format(), family.kdb1 ? KdbFormat::Kdb1 : KdbFormat::Kdbx3);
    const KdbEntry* saved = test::findEntry(*reopened->getRoot(), "Saved entry");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->getPassword().equals("s3cret-\xc3\xbc-1"));
    EXPECT_TRUE(test::findEntry(*reopened->getRoot(), "Second entry"));

    std::optional<std::string> key;
    if (family.keyFile) key = f.path(name) + ".key";
    // KDB 1.x files are checked with File::KeePass. KDBX files are checked with both keepassxc-cli
    // and pykeepass, each looking up a different entry.
    if (family.kdb1) {
      EXPECT_EQ(test::fileKeePassPassword(f.path(name), family.password, key, "Saved entry"), "s3cret-\xc3\xbc-1");
    } else {
      EXPECT_EQ(test::keepassxcPassword(f.path(name), family.password, key, "Saved entry"), "s3cret-\xc3\xbc-1");
      EXPECT_EQ(test::pykeepassPassword(f.path(name), family.password, key, "Second entry"), "two");
    }
  }
}

TEST(FileManagerSave, AFileChangedOnDiskIsLeftAloneAndTheSaveGoesBesideIt) {
  CORVANE_REQUIRE_FIXTURES();
  Folder f;
  f.addFixture("fkp-keyfile.kdb", "vault.kdb", std::string("fkp-keyfile.kdb.key"));
  KdbTree* tree = f.manager->readFile("vault.kdb", secret("Kdb1-Key"));

  // Touched only: same bytes, new time; not a change.
  fs::last_write_time(f.path("vault.kdb"), fs::file_time_type::clock::now() + std::chrono::hours(1));
  // Only the modification time moved, with the same bytes, and the test expects a plain Saved: a
  // newer time alone must not count as a change on disk.
  test::addEntry(*tree, test::firstGroup(*tree), "Mine", "mine");
  f.manager->set_dirty(true);
  ASSERT_EQ(f.manager->save().outcome, SaveResult::Outcome::Saved);

  // Another program writes the file.
  auto theirs = test::readFile(test::fixturesDir() / "fkp-tree.kdb");
  // Another database's bytes replace the file, so the content on disk no longer matches what the
  // manager saved.
  test::writeFile(f.path("vault.kdb"), theirs);
  test::addEntry(*tree, test::firstGroup(*tree), "Mine too", "mine too");
  f.manager->set_dirty(true);
  SaveResult result = f.manager->save();
  ASSERT_EQ(result.outcome, SaveResult::Outcome::SavedToConflictCopy);
  EXPECT_EQ(result.changedFilename, "vault.kdb");
  // The copy name is the original stem, "(conflict ", a date and time as digits in the shape
  // 9999-99-99 99-99-99, then ").kdb".
  EXPECT_TRUE(matchesShape(result.savedFilename, "vault (conflict ", "9999-99-99 99-99-99", ").kdb"))
      << result.savedFilename;
  EXPECT_EQ(test::readFile(f.path("vault.kdb")), theirs) << "the changed file is left alone";
  // From now on the manager works on the copy, not on the changed file.
  EXPECT_EQ(f.manager->_filename(), result.savedFilename);
  EXPECT_TRUE(fs::exists(f.path(result.savedFilename) + ".key")) << "the key file follows the copy";
  auto record = f.storedRecord(result.savedFilename);
  ASSERT_TRUE(record);
  // The copy gets its own record starting at version 1, which is not a Dropbox record.
  EXPECT_EQ(record->version, 1);
  EXPECT_FALSE(record->isDropbox);
  EXPECT_EQ(f.storedRecord("vault.kdb")->version, 1) << "only the first save counted for the changed file";

  // The next save goes on in the copy.
  f.manager->set_dirty(true);
  EXPECT_EQ(f.manager->save().outcome, SaveResult::Outcome::Saved);
  f.restart();
  KdbTree* copy = f.manager->readFile(result.savedFilename, secret("Kdb1-Key"));
  // "Mine" was added before the conflict and is still in the copy, so the copy holds the whole
  // tree, not just the latest change.
  EXPECT_TRUE(test::findEntry(*copy->getRoot(), "Mine"));
  EXPECT_TRUE(test::findEntry(*copy->getRoot(), "Mine too"));
}

TEST(FileManagerSave, ChangeOfMasterKey) {
  CORVANE_REQUIRE_FIXTURES();
  Folder f;
  f.addFixture("pkp-full.kdbx", "db.kdbx");
  f.manager->readFile("db.kdbx", secret("Pkp-Full-2024"));
  // Writes with a new composite key made from a password and no key file, even though nothing was
  // marked dirty.
  ASSERT_EQ(f.manager->saveWithCompositeKey(f.manager->makeCompositeKey(secret("n3w"), std::nullopt)).outcome,
            SaveResult::Outcome::Saved);
  EXPECT_TRUE(f.manager->matchesCompositeKey(secret("n3w")));
  EXPECT_FALSE(f.manager->matchesCompositeKey(secret("Pkp-Full-2024")));
  f.restart();
  // After a restart the old password must fail to decrypt and the new one must open the file
  // ("none" means nothing was thrown).
  EXPECT_EQ(test::failureOf([&] { f.manager->readFile("db.kdbx", secret("Pkp-Full-2024")); }), "DecryptError/DecryptError");
  EXPECT_EQ(test::failureOf([&] { f.manager->readFile("db.kdbx", secret("n3w")); }), "none");
  // The key change counts as one version step.
  EXPECT_EQ(f.storedRecord("db.kdbx")->version, 1);

}

TEST(FileManagerSave, AReadBackThatDiffersKeepsTheOldFile) {
  CORVANE_REQUIRE_FIXTURES();
  Folder f;
  f.addFixture("fkp-tree.kdb", "db.kdb");
  KdbTree* tree = f.manager->readFile("db.kdb", secret("Kdb1-Tree!"));
  auto before = test::readFile(f.path("db.kdb"));
  // KDB 1.x keeps texts as zero-terminated strings: a title with a zero byte cannot survive the file.
  test::addEntry(*tree, test::firstGroup(*tree), std::string("cut\0off", 7), "x");
  f.manager->set_dirty(true);
  // The read back of the written file differs from the tree in memory, so the save throws instead
  // of replacing the file.
  EXPECT_EQ(test::failureOf([&] { f.manager->save(); }), "SaveVerification/TreeDiffers");
  EXPECT_EQ(test::readFile(f.path("db.kdb")), before);
  // After the refused save the old bytes stay, the manager stays dirty and the version stays 0.
  EXPECT_TRUE(f.manager->_dirty());
  EXPECT_EQ(f.manager->getVersionForFilename("db.kdb"), 0);
  for (const auto& entry : fs::directory_iterator(f.data)) {
    // No file whose name starts with a dot and "db.kdb" may be left in the folder after the failed
    // save.
    EXPECT_FALSE(entry.path().filename().string().starts_with(".db.kdb")) << entry.path();
  }
}

TEST(FileManagerSave, NewFilesInBothFormats) {
  // No fixtures are read, so this test runs without CORVANE_REQUIRE_FIXTURES.
  Folder f;
  f.manager->newKdb3File("new.kdb", secret("pw"), std::nullopt);
  f.manager->newKdbxFile("new.kdbx", secret("pw"), std::nullopt);
  // A second create under an existing name fails with FileExists unless the trailing overwrite
  // argument is true, as in the call below.
  EXPECT_EQ(test::failureOf([&] { f.manager->newKdb3File("new.kdb", secret("other"), std::nullopt); }),
            "IOError/FileExists");
  // A name without a database extension is rejected before anything is written.
  EXPECT_EQ(test::failureOf([&] { f.manager->newKdb3File("new", secret("pw"), std::nullopt); }),
            "InvalidName/NotADatabaseName");
  // Looked up without creating, so this relies on the record made by the first newKdb3File.
  f.manager->_kfiles().objectForKey("new.kdb", false)->isDropbox = true;
  f.manager->newKdb3File("new.kdb", secret("other"), std::nullopt, true);
  EXPECT_EQ(f.storedRecord("new.kdb")->version, 1) << "overwriting is a local change";

  f.restart();
  EXPECT_EQ(test::failureOf([&] { f.manager->readFile("new.kdb", secret("other")); }), "none");
  // getKDBVersion reports 1 for the KDB 1.x file and 2 for the KDBX file just opened.
  EXPECT_EQ(f.manager->getKDBVersion(), 1);
  EXPECT_EQ(test::failureOf([&] { f.manager->readFile("new.kdbx", secret("pw")); }), "none");
  EXPECT_EQ(f.manager->getKDBVersion(), 2);
  // keepassxcPassword also gives nullopt when the file cannot be read, so the listing below
  // separately proves keepassxc-cli opens the new file.
  EXPECT_EQ(test::keepassxcPassword(f.path("new.kdbx"), "pw", std::nullopt, "does not exist"), std::nullopt);
  auto listed = test::runCommand("printf 'pw\\n' | keepassxc-cli ls -q " + test::shellQuote(f.path("new.kdbx")));
  EXPECT_EQ(listed.status, 0);
}

}  // namespace
}  // namespace corvane

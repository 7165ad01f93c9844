// Files entering, moving and leaving the data folder: import (hand-over),
// upload, rename and delete, with their catalogue effects.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "files/FileManager.h"
#include "platform/NamedException.h"
#include "platform/UserDefaults.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Members are initialized in declaration order. dir must exist before data, store and manager are
// built from it, so reordering the fields would break construction.
struct Folder {
  test::TempDir dir;
  std::string data = dir.file("Documents");
  platform::UserDefaults store{dir.file("settings.plist")};
  FileManager manager{data, store};
  std::string path(const std::string& name) const { return data + "/" + name; }
};

// Returns "name/reason" of a NamedException, or "none" when nothing is thrown. Any other exception
// type passes through to the test.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const NamedException& e) {
    return e.name() + "/" + e.reason();
  }
  return "none";
}

// Lists dot-files other than the ".download" remote table, to catch temporary files that a failed
// or finished import left behind.
std::vector<std::string> hiddenLeftovers(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    if (name.starts_with(".") && name != ".download") names.push_back(name);
  }
  return names;
}

TEST(FileChanges, ImportCopiesAtomicallyAndNeverTouchesTheSource) {
  CORVANE_REQUIRE_FIXTURES();
  Folder f;
  test::TempDir inbox;
  const std::string source = inbox.file("hand over.kdb");
  fs::copy_file(test::fixturesDir() / "fkp-tree.kdb", source);
  auto before = test::readFile(source);

  // With no name given, the import keeps the source's file name, space included, and returns it.
  EXPECT_EQ(f.manager.importFile(source), "hand over.kdb");
  EXPECT_EQ(test::readFile(source), before) << "the source stays";
  EXPECT_EQ(test::readFile(f.path("hand over.kdb")), before);
  // After masking with perms::all the mode must be exactly 0600.
  EXPECT_EQ(fs::status(f.path("hand over.kdb")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A fresh KFileList on the same store reads only what was saved. So this proves the record
  // reached the store and not just memory.
  auto record = KFileList(f.store).objectForKey("hand over.kdb", false);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, 0);

  // Not a database, a bad name, a missing source: nothing is written.
  const std::string text = inbox.file("notes.kdb");
  test::writeFile(text, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  // The content is checked too: a ".kdb" name over bytes that are not a database fails as an
  // unsupported version.
  EXPECT_EQ(failureOf([&] { f.manager.importFile(text); }), "Unsupported/UnsupportedVersion");
  EXPECT_EQ(failureOf([&] { f.manager.importFile(source, std::string("../escape.kdb")); }), "InvalidName/NameHasSlash");
  EXPECT_EQ(failureOf([&] { f.manager.importFile(source, std::string("x.txt")); }), "InvalidName/NotADatabaseName");
  EXPECT_EQ(failureOf([&] { f.manager.importFile(inbox.file("missing.kdb")); }), "IOError/ReadFile");
  EXPECT_FALSE(fs::exists(f.path("notes.kdb")));
  EXPECT_FALSE(fs::exists(f.dir.file("escape.kdb")));
  EXPECT_TRUE(hiddenLeftovers(f.data).empty());
}

TEST(FileChanges, ReplacingACataloguedFileIsALocalChangeAndClearsATombstone) {
  CORVANE_REQUIRE_FIXTURES();
  Folder f;
  const std::string kdb = (test::fixturesDir() / "fkp-tree.kdb").string();
  const std::string kdbx = (test::fixturesDir() / "pkp-full.kdbx").string();
  f.manager.importFile(kdb, std::string("synced.kdb"));
  // The record is a shared pointer into the manager's list. Editing it and then calling save()
  // writes those edits to the store.
  auto record = f.manager._kfiles().objectForKey("synced.kdb", false);
  record->isDropbox = true;
  record->isSynchronized = true;
  record->version = 41;
  record->remoteFilename = "/Crypted/synced.kdb";
  f.manager._kfiles().save();
  ::chmod(f.path("synced.kdb").c_str(), 0640);

  // Re-importing over a catalogued name counts as a local change. The version goes from 41 to 42,
  // isSynchronized is cleared, and isDropbox stays.
  f.manager.importFile(kdbx, std::string("synced.kdb"));
  EXPECT_EQ(test::readFile(f.path("synced.kdb")), test::readFile(kdbx));
  EXPECT_EQ(fs::status(f.path("synced.kdb")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "a replacement keeps the file's permissions";
  auto stored = KFileList(f.store).objectForKey("synced.kdb", false);
  EXPECT_EQ(stored->version, 42);
  EXPECT_FALSE(stored->isSynchronized);
  EXPECT_TRUE(stored->isDropbox);

  // A tombstone: the user deleted it; a new file of that name is a new file.
  record->isDeleted = true;
  record->isDropbox = false;
  record->version = 0;
  f.manager._kfiles().save();
  test::writeFile(f.dir.file("upload.part"), test::readFile(kdb));
  // The file is written outside and then renamed in, so it appears in the data folder whole, under
  // a hidden name.
  fs::rename(f.dir.file("upload.part"), f.path(".upload-1"));
  f.manager.adoptUploadedFile(f.path(".upload-1"), "synced.kdb");
  stored = KFileList(f.store).objectForKey("synced.kdb", false);
  EXPECT_FALSE(stored->isDeleted);
  EXPECT_FALSE(stored->isDropbox);
  EXPECT_EQ(stored->version, 0);
  // Adopting a file under a tombstoned name gives a fresh local record, and the old remote path is
  // cleared.
  EXPECT_EQ(stored->remoteFilename, std::nullopt);
  std::vector<std::shared_ptr<KFile>> listed;
  f.manager.getKDBFiles(listed);
  // The adopted file is listed because its record is no longer a tombstone.
  EXPECT_EQ(listed.size(), 1u);
}

TEST(FileChanges, RenameMovesFileKeyFileAndRecordTogether) {
  Folder f;
  test::writeFile(f.path("old.kdb"), {1});
  test::writeFile(f.path("old.kdb.key"), {2});
  test::writeFile(f.path("taken.kdb"), {3});
  // objectForKey with true creates the record when it is missing. With false it only looks up and
  // returns null when nothing is found.
  auto record = f.manager._kfiles().objectForKey("old.kdb", true);
  record->version = 7;
  record->isDropbox = true;
  record->isSynchronized = true;
  record->remoteFilename = "/Crypted/old.kdb";
  // This tombstone sits on the target name. A rename onto it must take over the record, not fail
  // as an existing file.
  auto tomb = f.manager._kfiles().objectForKey("new.kdb", true);
  tomb->isDeleted = true;
  f.manager._kfiles().save();

  // Each failure below leaves both files as they were.
  EXPECT_EQ(failureOf([&] { f.manager.renameFile("old.kdb", "taken.kdb"); }), "IOError/FileExists");
  EXPECT_EQ(failureOf([&] { f.manager.renameFile("old.kdb", "sub/x.kdb"); }), "InvalidName/NameHasSlash");
  EXPECT_EQ(failureOf([&] { f.manager.renameFile("missing.kdb", "x.kdb"); }), "IOError/MoveFile");
  EXPECT_TRUE(fs::exists(f.path("old.kdb")));
  EXPECT_EQ(test::readFile(f.path("taken.kdb")), std::vector<uint8_t>{3});

  // The rename carries the database file, its ".key" companion and every field of the record.
  f.manager.renameFile("old.kdb", "new.kdb");
  EXPECT_FALSE(fs::exists(f.path("old.kdb")));
  EXPECT_EQ(test::readFile(f.path("new.kdb")), std::vector<uint8_t>{1});
  EXPECT_EQ(test::readFile(f.path("new.kdb.key")), std::vector<uint8_t>{2});
  KFileList stored(f.store);
  EXPECT_EQ(stored.objectForKey("old.kdb", false), nullptr);
  auto moved = stored.objectForKey("new.kdb", false);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->version, 7);
  EXPECT_TRUE(moved->isDropbox);
  EXPECT_TRUE(moved->isSynchronized);
  EXPECT_FALSE(moved->isDeleted) << "the tombstone of the new name is gone";
  EXPECT_EQ(moved->remoteFilename, "/Crypted/old.kdb");
  // There is one record in all: the tombstone under the new name was replaced, not kept next to
  // the moved record.
  EXPECT_EQ(stored.KFiles().size(), 1u);
}

TEST(FileChanges, RenameRollsBackWhenTheKeyFileCannotFollow) {
  Folder f;
  test::writeFile(f.path("a.kdb"), {1});
  test::writeFile(f.path("a.kdb.key"), {2});
  test::writeFile(f.path("b.kdb.key"), {9});
  f.manager._kfiles().objectForKey("a.kdb", true)->version = 3;
  f.manager._kfiles().save();
  EXPECT_EQ(failureOf([&] { f.manager.renameFile("a.kdb", "b.kdb"); }), "IOError/FileExists");
  EXPECT_TRUE(fs::exists(f.path("a.kdb")));
  EXPECT_FALSE(fs::exists(f.path("b.kdb")));
  EXPECT_EQ(test::readFile(f.path("b.kdb.key")), std::vector<uint8_t>{9});
  EXPECT_EQ(KFileList(f.store).objectForKey("a.kdb", false)->version, 3);
}

TEST(FileChanges, DeleteRemovesLocalFilesAndTombstonesDropboxFiles) {
  Folder f;
  test::writeFile(f.path("local.kdb"), {1});
  test::writeFile(f.path("local.kdb.key"), {2});
  test::writeFile(f.path("synced.kdbx"), {3});
  f.manager._kfiles().objectForKey("local.kdb", true);
  auto synced = f.manager._kfiles().objectForKey("synced.kdbx", true);
  synced->isDropbox = true;
  synced->version = 5;
  f.manager._kfiles().save();

  // A file that is not a Dropbox file is removed together with its key file and its record.
  EXPECT_EQ(f.manager.deleteFile("local.kdb"), FileManager::Deletion::Removed);
  EXPECT_FALSE(fs::exists(f.path("local.kdb")));
  EXPECT_FALSE(fs::exists(f.path("local.kdb.key")));
  // A Dropbox file is only tombstoned: the file stays, and the record is flagged deleted, set to
  // not Dropbox and version 0.
  EXPECT_EQ(f.manager.deleteFile("synced.kdbx"), FileManager::Deletion::Tombstoned);
  EXPECT_TRUE(fs::exists(f.path("synced.kdbx"))) << "kept until Dropbox confirms";

  KFileList stored(f.store);
  EXPECT_EQ(stored.objectForKey("local.kdb", false), nullptr);
  auto tomb = stored.objectForKey("synced.kdbx", false);
  ASSERT_TRUE(tomb);
  EXPECT_TRUE(tomb->isDeleted);
  EXPECT_FALSE(tomb->isDropbox);
  EXPECT_EQ(tomb->version, 0);
  std::vector<std::shared_ptr<KFile>> listed;
  f.manager.getKDBFiles(listed);
  // getKDBFiles hides the tombstone, and the local file is gone, so the list is empty.
  EXPECT_TRUE(listed.empty());
}

}  // namespace
}  // namespace corvane

// The file manager's tables and catalogue steps: the data folder, the legacy
// ".metadata" migration, the remote-file table and the visible file list.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/FileManager.h"
#include "platform/NamedException.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using platform::PropertyList;
using platform::PropertyListValue;

// No FileManager is built here. Each test makes its own, so it can restart a manager on the same
// paths.
struct Folder {
  test::TempDir dir;
  std::string data = dir.file("Documents");
  platform::UserDefaults store{dir.file("settings.plist")};
};

// Building the manager creates the data folder with mode 0700 and an empty ".download" property
// list.
TEST(FileManagerTables, DataFolderAndRemoteTableAreCreated) {
  Folder f;
  FileManager manager(f.data, f.store);
  EXPECT_TRUE(std::filesystem::is_directory(f.data));
  EXPECT_EQ(std::filesystem::status(f.data).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  EXPECT_TRUE(PropertyList::readFile(f.data + "/.download").dictionary().empty());
  EXPECT_FALSE(std::filesystem::exists(f.data + "/.metadata"));
}

TEST(FileManagerTables, LegacyMetadataMigration) {
  Folder f;
  std::filesystem::create_directories(f.data);
  // The legacy table maps remote paths to version numbers stored as text.
  PropertyListValue::Dictionary legacy{
      {"/Crypted/decimal.kdb", "12"}, {"/Crypted/hex.kdb", "0x10"}, {"/Crypted/octal.kdbx", "010"},
      {"/Crypted/text.kdb", "abc"},   {"/Crypted/", "5"},
  };
  ASSERT_TRUE(PropertyList::writeFile(f.data + "/.metadata", PropertyListValue(legacy)));
  {
    // The inner scope destroys the first manager before the restart. Its constructor has already
    // migrated ".metadata" and removed it.
    FileManager manager(f.data, f.store);
    EXPECT_FALSE(std::filesystem::exists(f.data + "/.metadata"));
  }
  FileManager restarted(f.data, f.store);
  struct Expected {
    const char* name;
    int64_t version;
  };
  // Version text is read with its base prefix: "12" gives 12, "0x10" gives 16, "010" gives 8, and
  // "abc" gives 0. Each record is named by the last path component, and remoteFilename keeps the
  // full path.
  for (auto [name, version] : {Expected{"decimal.kdb", 12}, Expected{"hex.kdb", 16}, Expected{"octal.kdbx", 8},
                               Expected{"text.kdb", 0}}) {
    SCOPED_TRACE(name);
    auto record = restarted._kfiles().objectForKey(name, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, version);
    EXPECT_TRUE(record->isDropbox);
    EXPECT_TRUE(record->isSynchronized);
    EXPECT_FALSE(record->isDeleted);
    EXPECT_EQ(record->remoteFilename, "/Crypted/" + std::string(name));
  }
  EXPECT_EQ(restarted._kfiles().KFiles().size(), 4u) << "a path without a file name makes no record";
}

TEST(FileManagerTables, RemoteFileTable) {
  Folder f;
  {
    FileManager manager(f.data, f.store);
    // The table maps local names to URLs, and both http and https are accepted.
    manager.addRemoteFile("zeta.kdbx", "https://example.test/b.kdbx");
    manager.addRemoteFile("alpha.kdb", "http://example.test/z.kdb");
    EXPECT_EQ(manager.getURLForRemoteFile("alpha.kdb"), "http://example.test/z.kdb");
    EXPECT_EQ(manager.getURLForRemoteFile("other.kdb"), std::nullopt);

    auto refused = [&](const std::string& name, const std::string& url, const std::string& reason) {
      try {
        manager.addRemoteFile(name, url);
        ADD_FAILURE() << name << " " << url << " accepted";
      } catch (const NamedException& e) {
        EXPECT_EQ(e.name(), "InvalidName");
        EXPECT_EQ(e.reason(), reason);
      }
    };
    // A name with a slash is refused, and so are the file and ftp schemes.
    refused("../x.kdb", "http://example.test/x", "NameHasSlash");
    refused("x.kdb", "file:///etc/passwd", "InvalidURL");
    refused("x.kdb", "ftp://example.test/x.kdb", "InvalidURL");
  }
  FileManager restarted(f.data, f.store);
  // getRemoteFiles replaces the vector's contents, so "left over" is gone and the names come back
  // sorted.
  std::vector<std::string> names{"left over"};
  restarted.getRemoteFiles(names);
  EXPECT_EQ(names, (std::vector<std::string>{"alpha.kdb", "zeta.kdbx"}));
  restarted.deleteRemoteFile("zeta.kdbx");
  // Deleting a name that is not in the table raises nothing.
  restarted.deleteRemoteFile("unknown.kdb");
  // A third manager reads the table from disk, which shows the deletion was saved.
  EXPECT_EQ(FileManager(f.data, f.store)._remoteFiles().size(), 1u);
}

TEST(FileManagerTables, CacheNameIsTheUrlsSha1InUpperCaseHex) {
  // SHA-1("abc") is A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D.
  EXPECT_EQ(FileManager::cacheNameForURL("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // For any input, including an empty one, the result is 40 upper-case hex characters: 20 digest
  // bytes at two characters each.
  for (const char* url : {"", "https://example.test/db.kdbx?x=1", "http://[::1]:8080/ü.kdb"}) {
    std::string name = FileManager::cacheNameForURL(url);
    EXPECT_EQ(name.size(), 40u);
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  }
}

TEST(FileManagerTables, VisibleListSkipsTombstonesDropsMissingFilesAndSorts) {
  Folder f;
  FileManager manager(f.data, f.store);
  for (const char* name : {"b.kdb", "A.kdbx", "c.kdb", "gone.kdb", "deleted.kdb"}) {
    manager._kfiles().objectForKey(name, true);
    // gone.kdb gets a record but no file on disk.
    if (std::string(name) != "gone.kdb") test::writeFile(f.data + "/" + name, {1, 2, 3});
  }
  manager._kfiles().objectForKey("deleted.kdb", false)->isDeleted = true;
  manager._kfiles().save();

  std::vector<std::shared_ptr<KFile>> files;
  manager.getKDBFiles(files);
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file->filename);
  // The missing file and the tombstone are left out, and the rest come back sorted with "A.kdbx"
  // first.
  EXPECT_EQ(names, (std::vector<std::string>{"A.kdbx", "b.kdb", "c.kdb"}));
  // The record of the missing file is dropped from the in-memory list.
  EXPECT_EQ(manager._kfiles().objectForKey("gone.kdb", false), nullptr);
  EXPECT_NE(manager._kfiles().objectForKey("deleted.kdb", false), nullptr) << "tombstones stay";
  EXPECT_EQ(KFileList(f.store).KFiles().size(), 5u) << "the removal is not saved by this step";
}

TEST(FileManagerTables, VersionShortcuts) {
  Folder f;
  FileManager manager(f.data, f.store);
  // Asking for the version of an unknown name creates a record marked wasNeverSaved and returns 0.
  EXPECT_EQ(manager.getVersionForFilename("new.kdb"), 0);
  EXPECT_TRUE(manager._kfiles().objectForKey("new.kdb", false)->wasNeverSaved);
  // 2^40 does not fit in 32 bits, so this checks that the version survives the store's round trip
  // as a 64-bit value.
  manager.setVersionForFilename("new.kdb", int64_t{1} << 40);
  EXPECT_EQ(KFileList(f.store).objectForKey("new.kdb", false)->version, int64_t{1} << 40);
}

TEST(FileManagerTables, CatalogueOfAnotherFolderIsKeptApart) {
  test::TempDir dir;
  // The default data folder has no separate catalogue store. Other folders get distinct paths, and
  // a trailing slash maps to the same path.
  EXPECT_EQ(FileManager::catalogueStorePath(FileManager::defaultDataDir()), std::nullopt);
  auto one = FileManager::catalogueStorePath(dir.file("one"));
  auto two = FileManager::catalogueStorePath(dir.file("two"));
  ASSERT_TRUE(one && two);
  EXPECT_NE(*one, *two);
  EXPECT_EQ(FileManager::catalogueStorePath(dir.file("one") + "/"), one);
}

}  // namespace
}  // namespace corvane

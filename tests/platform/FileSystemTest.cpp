/*
 * Exercises the file system wrappers, temporary files, path string helpers and the standard folder
 * lookup on real directories inside a TemporaryDirectory. Failures come back as false or as an
 * empty optional rather than as exceptions. Several tests count what is left in a directory
 * afterwards, to show that no stray file remains. Environment variables are swapped by scoped
 * objects, and folder overrides are reset to nullopt, so each test leaves the process as it found
 * it.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/FileLocations.h"
#include "platform/Path.h"
#include "platform/TemporaryFile.h"
#include "TemporaryDirectory.h"

namespace corvane::platform {
namespace {

// Writes the text in binary mode; the temporary stream is flushed and closed at the end of the
// statement.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FileSystem, CreatesListsMovesAndRemoves) {
  TemporaryDirectory dir;
  std::string docs = dir.path() + "/a/b/Documents";
  // The second argument asks for missing parent folders to be created; without it, a path under
  // the absent a/b fails.
  EXPECT_FALSE(FileSystem::createDirectory(docs, false)) << "parents are missing";
  ASSERT_TRUE(FileSystem::createDirectory(docs, true));
  EXPECT_TRUE(FileSystem::createDirectory(docs, true)) << "an existing folder is success";
  struct stat st{};
  ASSERT_EQ(::stat(docs.c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits, which must be exactly owner read, write and
  // search.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  writeText(docs + "/one.kdb", "12345");
  writeText(docs + "/.download", "");
  ASSERT_TRUE(FileSystem::createDirectory(docs + "/Inbox", false));
  writeText(docs + "/Inbox/handed.kdbx", "x");

  // Names come without . and .., hidden entries included, in no promised order; hence the sort.
  auto names = FileSystem::contentsOfDirectory(docs);
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{".download", "Inbox", "one.kdb"}));
  EXPECT_FALSE(FileSystem::contentsOfDirectory(docs + "/missing"));

  auto attributes = FileSystem::attributesOfItem(docs + "/one.kdb");
  ASSERT_TRUE(attributes);
  // Size is the byte count: 5 for the five characters written.
  EXPECT_EQ(attributes->size, 5u);
  EXPECT_TRUE(attributes->isRegularFile);
  EXPECT_FALSE(attributes->isDirectory);
  // The modification time is checked to be within a minute of now, since the file was just
  // written.
  EXPECT_NEAR(attributes->modificationDate.timeIntervalSince1970(), Date::now().timeIntervalSince1970(), 60);
  EXPECT_TRUE(FileSystem::attributesOfItem(docs + "/Inbox")->isDirectory);
  EXPECT_FALSE(FileSystem::attributesOfItem(docs + "/missing"));

  // A move never replaces what is at the destination; the caller removes it first.
  EXPECT_FALSE(FileSystem::moveItem(docs + "/Inbox/handed.kdbx", docs + "/one.kdb"));
  // With the destination free, the move succeeds and the file keeps its single byte.
  EXPECT_TRUE(FileSystem::moveItem(docs + "/Inbox/handed.kdbx", docs + "/handed.kdbx"));
  EXPECT_EQ(FileSystem::contentsAtPath(docs + "/handed.kdbx"), (std::vector<uint8_t>{'x'}));
  EXPECT_FALSE(FileSystem::moveItem(docs + "/missing", docs + "/other"));

  EXPECT_TRUE(FileSystem::copyItem(docs + "/one.kdb", docs + "/copy.kdb"));
  // Copying onto an existing file fails, just as moving onto one does.
  EXPECT_FALSE(FileSystem::copyItem(docs + "/one.kdb", docs + "/copy.kdb"));
  EXPECT_EQ(FileSystem::contentsAtPath(docs + "/copy.kdb"), FileSystem::contentsAtPath(docs + "/one.kdb"));

  // Inbox is empty by now, because the handed file was moved out of it.
  EXPECT_TRUE(FileSystem::removeItem(docs + "/Inbox"));
  EXPECT_FALSE(FileSystem::fileExistsAtPath(docs + "/Inbox"));
  EXPECT_FALSE(FileSystem::removeItem(docs + "/Inbox"));
  // Reading a directory as a file fails in the same way as reading a missing path.
  EXPECT_FALSE(FileSystem::contentsAtPath(docs));
  EXPECT_FALSE(FileSystem::contentsAtPath(docs + "/missing"));
}

// A temporary file has a fresh name and mode 0600, goes with its owner
// unless kept, and replaces a file in one step.
TEST(TemporaryFile, PrivateFreshNamesRemovedUnlessKept) {
  TemporaryDirectory dir;
  std::string target = dir.path() + "/db.kdbx";
  std::ofstream(target) << "old";
  std::string kept;
  {
    // Two calls beside the same target must give distinct names, both in the target's folder under
    // a hidden prefix built from its file name.
    auto first = TemporaryFile::createBeside(target);
    auto second = TemporaryFile::createBeside(target);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path());
    // rfind with start position 0 can only match at the very beginning, so this is a prefix test.
    EXPECT_EQ(first->path().rfind(dir.path() + "/.db.kdbx.tmp-", 0), 0u) << first->path();
    struct stat st{};
    ASSERT_EQ(::stat(first->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Writes through the raw descriptor and closes it before the path is handed to replaceFile.
    ASSERT_EQ(::write(first->descriptor(), "new", 3), 3);
    first->closeDescriptor();
    // After the replacement the first temporary's own path is gone, which is why only two entries
    // remain later.
    EXPECT_TRUE(FileSystem::replaceFile(first->path(), target));
    // keep returns the path and stops the file from being removed when second leaves this block.
    kept = second->keep();
  }
  EXPECT_TRUE(FileSystem::fileExistsAtPath(kept));
  auto names = FileSystem::contentsOfDirectory(dir.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(names->size(), 2u);  // the target and the kept file only
  auto content = FileSystem::contentsAtPath(target);
  ASSERT_TRUE(content);
  EXPECT_EQ(std::string(content->begin(), content->end()), "new");
  // Creation in a missing folder yields an empty result.
  EXPECT_FALSE(TemporaryFile::create(dir.path() + "/missing", "x-"));
}

// Across file systems the replacement goes through a copy beside the target.
TEST(FileSystem, ReplaceFileAcrossFileSystems) {
  TemporaryDirectory dir;
  struct stat shm{}, here{};
  // Equal st_dev values mean both paths are on one file system, where this test would not cross
  // devices at all.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no second file system to move across";
  }
  // /dev/shm is commonly a memory file system separate from the temporary folder.
  auto source = TemporaryFile::create("/dev/shm", "corvane-test-");
  ASSERT_TRUE(source);
  ASSERT_EQ(::write(source->descriptor(), "moved", 5), 5);
  source->closeDescriptor();
  std::string target = dir.path() + "/target";
  std::ofstream(target) << "old";
  ASSERT_TRUE(FileSystem::replaceFile(source->path(), target));
  // The source is gone after the call, so across devices it still acts as a move.
  EXPECT_FALSE(FileSystem::fileExistsAtPath(source->path()));
  auto content = FileSystem::contentsAtPath(target);
  ASSERT_TRUE(content);
  EXPECT_EQ(std::string(content->begin(), content->end()), "moved");
  // Only the target remains, so no intermediate file was left beside it.
  EXPECT_EQ(FileSystem::contentsOfDirectory(dir.path())->size(), 1u);
}

TEST(Path, SplitsAndJoinsLikeThePlatform) {
  struct Case {
    const char* path;
    const char* last;
    const char* parent;
    const char* extension;
  };
  // A trailing slash is ignored, the parent of a bare name is empty, and the root is its own last
  // component and parent. A leading dot marks a hidden name rather than an extension. Only the
  // last dot counts, so name.kdb.key has the extension key.
  const Case cases[] = {
      {"/docs/name.kdb", "name.kdb", "/docs", "kdb"},
      {"/docs/name.kdb.key", "name.kdb.key", "/docs", "key"},
      {"name.kdbx", "name.kdbx", "", "kdbx"},
      {"/docs/.download", ".download", "/docs", ""},
      {"/docs/folder/", "folder", "/docs", ""},
      {"/Crypted", "Crypted", "/", ""},
      {"/", "/", "/", ""},
      {"noextension", "noextension", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Path::lastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(Path::deletingLastPathComponent(c.path), c.parent) << c.path;
    EXPECT_EQ(Path::pathExtension(c.path), c.extension) << c.path;
  }
  EXPECT_EQ(Path::appendingPathExtension("/docs/name.kdb", "key"), "/docs/name.kdb.key");
  EXPECT_EQ(Path::appendingPathComponent("/docs", "name.kdb"), "/docs/name.kdb");
  // Slashes meeting at the join are merged into one.
  EXPECT_EQ(Path::appendingPathComponent("/docs/", "/name.kdb"), "/docs/name.kdb");
  EXPECT_EQ(Path::appendingPathComponent("/Crypted", "a.kdb"), "/Crypted/a.kdb");
}

// Sets one environment variable for its scope, or unsets it when given nullptr, and restores the
// earlier state afterwards. Only the name pointer is stored, so the name must outlive the object,
// as the string literals used here do.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(FileLocations, DocumentsFollowTheOverrideThenXdgThenHome) {
  EnvironmentVariable home("HOME", "/home/tester");
  {
    EnvironmentVariable xdg("XDG_DATA_HOME", "/data");
    // With XDG_DATA_HOME set, the documents folder is corvane/Documents inside it.
    EXPECT_EQ(FileLocations::documentsDirectory(), "/data/corvane/Documents");
  }
  {
    EnvironmentVariable xdg("XDG_DATA_HOME", nullptr);
    // Without XDG_DATA_HOME, the fallback is .local/share under HOME.
    EXPECT_EQ(FileLocations::documentsDirectory(), "/home/tester/.local/share/corvane/Documents");
    EnvironmentVariable config("XDG_CONFIG_HOME", nullptr);
    // In the same way, the configuration folder falls back to .config under HOME when
    // XDG_CONFIG_HOME is unset.
    EXPECT_EQ(FileLocations::configurationDirectory(), "/home/tester/.config/corvane");
  }
  // An explicit override wins over every variable until it is cleared with nullopt.
  FileLocations::setDocumentsDirectory("/tmp/elsewhere");
  EXPECT_EQ(FileLocations::documentsDirectory(), "/tmp/elsewhere");
  FileLocations::setDocumentsDirectory(std::nullopt);
  EXPECT_NE(FileLocations::documentsDirectory(), "/tmp/elsewhere");
}

TEST(FileLocations, TemporaryAndResourceFolders) {
  TemporaryDirectory dir;
  {
    EnvironmentVariable tmp("TMPDIR", dir.path().c_str());
    EXPECT_EQ(FileLocations::temporaryDirectory(), dir.path());
  }
  {
    // A TMPDIR that names no existing folder is ignored in favour of /tmp.
    EnvironmentVariable tmp("TMPDIR", "/does/not/exist");
    EXPECT_EQ(FileLocations::temporaryDirectory(), "/tmp");
  }
  // Run from the build folder, the resources are the source tree's.
  EXPECT_EQ(FileLocations::resourcesDirectory(), std::string(CORVANE_SOURCE_DIR) + "/resources");
  // The override is set, checked and then cleared, so later tests get the default resources folder
  // again.
  FileLocations::setResourcesDirectory(dir.path());
  EXPECT_EQ(FileLocations::resourcesDirectory(), dir.path());
  FileLocations::setResourcesDirectory(std::nullopt);
}

}  // namespace
}  // namespace corvane::platform

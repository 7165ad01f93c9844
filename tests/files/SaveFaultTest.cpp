// Saves under faults: a process killed at random points while it saves a
// large database, a size limit standing in for a full disk, a folder that
// cannot be written. The file always holds a complete tree, old or new.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "FilesTestSupport.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::Folder;
using test::secret;

// Number of entries in every large database; generationOf treats a tree with any other count as a
// partial save.
constexpr int kEntries = 1500;
constexpr int kTrials = 50;

// Builds the title that encodes an entry's index and generation, e.g. titleOf(3, 7) gives "entry 3
// generation 7"; generationOf reads the generation back from the last space-separated word.
std::string titleOf(int entry, int generation) {
  return "entry " + std::to_string(entry) + " generation " + std::to_string(generation);
}

// Gives every entry of the database the titles of a generation.
void stamp(KdbTree& tree, int generation) {
  // Entries are numbered in the order getEntries returns them, so stamp and generationOf must see
  // the same order. After stamp(tree, 5), entry i is titled titleOf(i, 5).
  int i = 0;
  for (const auto& entry : test::firstGroup(tree).getEntries()) entry->setEntryName(titleOf(i++, generation));
}

// The generation the file holds, or -1 when its entries disagree (a partial save).
int generationOf(const KdbTree& tree) {
  // firstGroup takes a non-const tree, hence the const_cast; the entries are only read here.
  const auto& entries = test::firstGroup(const_cast<KdbTree&>(tree)).getEntries();
  if (entries.size() != static_cast<size_t>(kEntries)) return -1;
  const std::string first = entries.front()->getEntryName().value_or("");
  // Takes the generation from the first title, e.g. "entry 0 generation 12" gives 12. Every entry
  // must then match that same generation, so a mix of old and new titles returns -1.
  int generation = std::stoi(first.substr(first.rfind(' ') + 1));
  for (int i = 0; i < kEntries; ++i) {
    if (entries[i]->getEntryName() != titleOf(i, generation)) return -1;
  }
  return generation;
}

// Lists names in the folder, not its subfolders, that contain ".tmp-". These tests count such
// files as the leftovers of a save in progress.
std::vector<std::string> temporaryFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename();
    if (name.find(".tmp-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Creates a KDB3 file for a ".kdb" name and a KDBX file otherwise, both with the password "pw". It
// then adds kEntries entries at generation 0 and saves, so the file on disk starts at generation 0
// and stays open in f.manager.
void makeLargeDatabase(Folder& f, const std::string& name) {
  if (name.ends_with(".kdb")) {
    f.manager->newKdb3File(name, secret("pw"), std::nullopt);
  } else {
    f.manager->newKdbxFile(name, secret("pw"), std::nullopt);
  }
  KdbTree* tree = f.manager->readFile(name, secret("pw"));
  for (int i = 0; i < kEntries; ++i) test::addEntry(*tree, test::firstGroup(*tree), titleOf(i, 0), "p" + std::to_string(i));
  f.manager->set_dirty(true);
  f.manager->save();
}

class KilledSave : public ::testing::TestWithParam<const char*> {};

// Times one full save, then kills a saving child process at random moments up to three times that
// long after it has opened the file. Each reopened file must hold one whole generation, never
// lower than the one before.
TEST_P(KilledSave, LeavesTheCompleteOldOrNewTree) {
  const std::string name = GetParam();
  Folder f;
  makeLargeDatabase(f, name);
  auto started = std::chrono::steady_clock::now();
  stamp(*f.manager->tree(), 1);
  f.manager->set_dirty(true);
  f.manager->save();
  const auto saveTime = std::chrono::steady_clock::now() - started;
  // Three times the measured save, in microseconds, and at least 1 so that `random() % window`
  // never divides by zero. A 40 ms save gives a window of 120000 µs.
  const auto window = std::max<int64_t>(1, std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 3).count());

  // A fixed seed makes the sequence of kill delays the same on every run.
  std::mt19937 random(20261213);
  // The file starts at generation 0; a kill before the first save completes leaves it there.
  int last = 0;
  // Counts the trials in which a temporary file was still present right after the kill.
  int sawTemporary = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE(trial);
    // The child writes one byte to this pipe once it has opened the file. The random delay
    // therefore starts after the child's read and covers only its saves.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
      // Saves new generations until it is killed.
      ::close(ready[0]);
      // The child builds its own store and manager over the same settings and data folders, so the
      // parent's manager is left untouched.
      platform::UserDefaults store(f.settings);
      FileManager manager(f.data, store);
      KdbTree* tree = manager.readFile(name, secret("pw"));
      char byte = 1;
      // Exits with status 2 if the ready byte cannot be sent. _exit leaves the forked copy of the
      // test process without running its exit handlers.
      if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
      // Each generation written is above the one the file holds. On the first trial last is 0, but
      // the timed save already wrote generation 1, so the child starts at 2. Later trials start at
      // last + 1.
      for (int generation = std::max(last, 1) + 1;; ++generation) {
        stamp(*tree, generation);
        manager.set_dirty(true);
        manager.save();
      }
    }
    ::close(ready[1]);
    char byte;
    // Blocks until the child has the database open.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The delay is uniform in [0, window) microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // If the child ended by itself, for example through _exit(2), then no save was interrupted and
    // the trial fails.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended on its own";
    // This check must come before the reopen below, because opening the file clears what the
    // killed save left.
    if (!temporaryFiles(f.data).empty()) ++sawTemporary;

    KdbTree* tree = f.manager->readFile(name, secret("pw"));
    int generation = generationOf(*tree);
    // The result equals last when no save finished before the kill. A value of -1 from a mixed
    // tree fails here because last is never negative.
    ASSERT_GE(generation, last) << "a partial or older tree";
    last = generation;
    EXPECT_TRUE(temporaryFiles(f.data).empty()) << "the next open clears what the killed save left";
  }
  std::printf("%s: %d of %d kills hit a save in progress; the last tree is generation %d\n", name.c_str(),
              sawTemporary, kTrials, last);
  // The timing must let at least one child save complete, and at least one kill must land in the
  // middle of a save.
  EXPECT_GT(last, 1) << "no save ever completed: the kills came too early";
  EXPECT_GT(sawTemporary, 0) << "no kill hit a save in progress";
}

// Runs the kill test once per format and names each instance Kdb1 or Kdbx by its suffix.
INSTANTIATE_TEST_SUITE_P(BothFormats, KilledSave, ::testing::Values("large.kdb", "large.kdbx"),
                         [](const auto& info) { return std::string(info.param).ends_with(".kdb") ? "Kdb1" : "Kdbx"; });

// Runs the action with writes limited to `bytes` per file, as a full disk would stop them.
void withFileSizeLimit(rlim_t bytes, const std::function<void()>& action) {
  // Lowers only the soft RLIMIT_FSIZE and keeps the hard limit from the copy. SIGXFSZ is ignored
  // so that an oversized write returns an error instead of killing the process. The limit and the
  // handler are put back after the action.
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &limited);
  action();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
}

// For each format, a save under a limit of half the current file size must fail. The file bytes,
// the stored catalogue version and the dirty flag must stay as they were, with no temporary file
// left behind.
TEST(SaveFaults, FullDiskKeepsOldFileCatalogueAndKey) {
  for (const char* name : {"db.kdb", "db.kdbx"}) {
    SCOPED_TRACE(name);
    Folder f;
    makeLargeDatabase(f, name);
    const auto before = test::readFile(f.path(name));
    const int64_t version = f.storedRecord(name)->version;
    KdbTree& tree = *f.manager->tree();
    stamp(tree, 7);
    f.manager->set_dirty(true);
    std::string outcome;
    // Half the old size cannot hold a new tree with the same number of entries. failureOf reports
    // the failure as a category/name string.
    withFileSizeLimit(before.size() / 2, [&] { outcome = test::failureOf([&] { f.manager->save(); }); });
    EXPECT_EQ(outcome, "IOError/WriteFile");
    EXPECT_EQ(test::readFile(f.path(name)), before);
    EXPECT_EQ(f.storedRecord(name)->version, version);
    EXPECT_TRUE(f.manager->_dirty());
    EXPECT_TRUE(temporaryFiles(f.data).empty());

    // A change of master key that cannot be saved leaves the old key in force.
    withFileSizeLimit(before.size() / 2, [&] {
      // A master-key change that fails to write must leave the old password "pw" matching.
      outcome = test::failureOf(
          [&] { f.manager->saveWithCompositeKey(f.manager->makeCompositeKey(secret("new"), std::nullopt)); });
    });
    EXPECT_EQ(outcome, "IOError/WriteFile");
    EXPECT_TRUE(f.manager->matchesCompositeKey(secret("pw")));

    // With room again the same save succeeds.
    EXPECT_EQ(f.manager->save().outcome, SaveResult::Outcome::Saved);
    // Exactly one version step shows that neither failed attempt changed the stored record.
    EXPECT_EQ(f.storedRecord(name)->version, version + 1);
  }
}

// Changes the owner of root and of everything under it. Failures of chown are ignored.
void chownTree(const fs::path& root, uid_t uid, gid_t gid) {
  ::chown(root.c_str(), uid, gid);
  for (const auto& entry : fs::recursive_directory_iterator(root)) ::chown(entry.path().c_str(), uid, gid);
}

// A save into a folder without write permission must fail with IOError/WriteFile. The old file,
// the catalogue version and the folder's contents must be left as they were.
TEST(SaveFaults, ReadOnlyFolderEndsInIOError) {
  Folder f;
  makeLargeDatabase(f, "db.kdbx");
  const auto before = test::readFile(f.path("db.kdbx"));
  const int64_t version = f.storedRecord("db.kdbx")->version;
  // The parent's manager and store are released before the fork; the child opens the database with
  // objects of its own.
  f.manager.reset();
  f.store.reset();

  // Root writes anywhere: the save then runs in a child that has become an ordinary user.
  const bool root = ::geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  // When run as root, the whole tree is given to uid and gid 65534, and the child below switches
  // to that user.
  if (root) chownTree(f.dir.path(), kNobody, kNobody);
  ::chmod(f.data.c_str(), 0500);
  pid_t child = ::fork();
  if (child == 0) {
    // Supplementary groups are dropped and the gid is set while the child still has the privilege
    // to do so, before setuid gives it up. Any failure exits with status 3.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(3);
    platform::UserDefaults store(f.settings);
    FileManager manager(f.data, store);
    KdbTree* tree = manager.readFile("db.kdbx", secret("pw"));
    stamp(*tree, 9);
    manager.set_dirty(true);
    std::string outcome = test::failureOf([&] { manager.save(); });
    ::_exit(outcome == "IOError/WriteFile" && manager._dirty() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(f.data.c_str(), 0700);
  if (root) chownTree(f.dir.path(), 0, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::readFile(f.path("db.kdbx")), before);
  EXPECT_EQ(f.storedRecord("db.kdbx")->version, version);
  EXPECT_TRUE(temporaryFiles(f.data).empty());
}

}  // namespace
}  // namespace corvane

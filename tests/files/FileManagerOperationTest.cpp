// Opens and saves on a background thread: exactly one callback per work, on
// the main thread, after the file manager changed its state.
#include <gtest/gtest.h>

#include <filesystem>

#include "FilesTestSupport.h"
#include "files/FileManagerOperation.h"
#include "platform/RunLoop.h"

namespace corvane {
namespace {

using platform::RunLoop;
using test::Folder;
using test::secret;

// Counts callbacks and takes a snapshot of the file manager inside each callback. A test can then
// tell that the manager's state had already changed when the callback ran. It does not rely on the
// state after the run loop returns.
class Recorder : public FileManagerOperationDelegate {
 public:
  // The manager is held by reference, so it must outlive the recorder; each test here keeps the
  // Folder that owns it alive longer.
  explicit Recorder(FileManager& manager) : manager_(manager) {}
  void fileOperationSuccess() override {
    ++successes;
    onMainThread = onMainThread && RunLoop::isMainThread();
    // Read inside the callback, so a true value proves the database was open before success was
    // delivered, not merely by the time the test looks.
    openAtCallback = manager_._kdbReader() != nullptr;
    dirtyAtCallback = manager_._dirty();
    // Passing false looks the record up without creating one, so versionAtCallback keeps -1 when
    // the catalogue has no record for the current file.
    if (auto record = manager_._kfiles().objectForKey(manager_._filename(), false)) versionAtCallback = record->version;
  }
  void fileOperationFailureWithException(const KdbFailure& failure) override {
    ++failures;
    onMainThread = onMainThread && RunLoop::isMainThread();
    openAtCallback = manager_._kdbReader() != nullptr;
    // Built as "Name/Reason", the same shape failureOf returns, so expectations read like
    // "DecryptError/DecryptError".
    failure_ = failure.name() + "/" + failure.reason();
  }
  void fileOperationProgress(double fraction) override {
    progressOnMainThread = progressOnMainThread && RunLoop::isMainThread();
    progress.push_back(fraction);
  }

  int successes = 0;
  int failures = 0;
  // Starts true and is only ever ANDed, so one callback off the main thread leaves it false for
  // the rest of the test.
  bool onMainThread = true;
  bool progressOnMainThread = true;
  bool openAtCallback = false;
  // Starts true so that the later check for false passes only if a success really ran and saw a
  // clean manager.
  bool dirtyAtCallback = true;
  // Stays -1 unless a success found a catalogue record for the manager's current file name.
  int64_t versionAtCallback = -1;
  std::string failure_;
  std::vector<double> progress;

 private:
  FileManager& manager_;
};

// Runs the main loop until the work delivered its callback (and a little more, to catch a second one).
void finish(const FileManagerOperation& operation) {
  // Waits until the operation reports it is no longer running, giving up after the limit of 60.
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !operation.isRunning(); }, 60));
  // The predicate never holds, so this always runs the loop for the full 0.05 and delivers any
  // second callback that was queued, which the counters would then show.
  RunLoop::main().runUntil([] { return false; }, 0.05);
}

TEST(FileManagerOperation, OpenSaveAndFailuresReportOnceOnTheMainThread) {
  CORVANE_REQUIRE_FIXTURES();
  RunLoop::main();
  Folder f;
  f.addFixture("fkp-rounds50000.kdb", "db.kdb");
  auto recorder = std::make_shared<Recorder>(*f.manager);
  FileManagerOperation operation(f.manager, recorder);

  operation.set_filename("db.kdb");
  operation.set_password(secret("wrong"));
  // The wrong password must end in exactly one failure and no success.
  operation.openLocalFile();
  finish(operation);
  EXPECT_EQ(recorder->failures, 1);
  EXPECT_EQ(recorder->successes, 0);
  EXPECT_EQ(recorder->failure_, "DecryptError/DecryptError");

  // The same operation object is reused after a failure; counters are cumulative, so success 1
  // with failures still 1 means this open reported once.
  operation.set_password(secret("Kdb1-50000"));
  operation.openLocalFile();
  finish(operation);
  EXPECT_EQ(recorder->successes, 1);
  EXPECT_EQ(recorder->failures, 1);
  EXPECT_TRUE(recorder->openAtCallback) << "the database is open when success arrives";
  EXPECT_FALSE(recorder->progress.empty());
  EXPECT_TRUE(recorder->progressOnMainThread);

  // A save with nothing dirty still reports success rather than failure.
  operation.save();  // nothing to save
  finish(operation);
  EXPECT_EQ(recorder->successes, 2);

  KdbTree& tree = *f.manager->tree();
  test::addEntry(tree, test::firstGroup(tree), "Background", "bg");
  // Adding an entry does not mark the manager dirty by itself; without this flag the save would
  // have nothing to write.
  f.manager->set_dirty(true);
  operation.save();
  finish(operation);
  EXPECT_EQ(recorder->successes, 3);
  EXPECT_FALSE(recorder->dirtyAtCallback);
  // Version 1 is the first dirty save counted from 0, and it was read inside the callback.
  EXPECT_EQ(recorder->versionAtCallback, 1) << "the catalogue is updated before success arrives";
  EXPECT_EQ(f.manager->lastSaveResult().outcome, SaveResult::Outcome::Saved);

  operation.set_password(secret("changed"));
  // The new master key is taken from the password set on the operation just before.
  operation.changeMasterKey();
  finish(operation);
  EXPECT_EQ(recorder->successes, 4);
  EXPECT_TRUE(f.manager->matchesCompositeKey(secret("changed")));
  // Failures still at 1 shows that none of the saves or the key change failed.
  EXPECT_EQ(recorder->failures, 1);
  EXPECT_TRUE(recorder->onMainThread);
}

TEST(FileManagerOperation, RemoteFailuresArriveLikeAnyOther) {
  CORVANE_REQUIRE_FIXTURES();
  RunLoop::main();
  Folder f;
  test::TempDir served;
  std::filesystem::copy_file(test::fixturesDir() / "pkp-nocompress.kdbx", served.file("db.kdbx"));
  // The port is 0 when the server could not be started or did not print its port, which the next
  // assertion catches.
  test::RemoteServer server(served.path().string());
  ASSERT_GT(server.port(), 0);
  // Registers the URL under the local name "auth.kdbx"; the first open, without credentials, is
  // expected to be refused with RemoteAuthenticationError.
  f.manager->addRemoteFile("auth.kdbx", server.url("/auth/db.kdbx"));
  auto recorder = std::make_shared<Recorder>(*f.manager);
  FileManagerOperation operation(f.manager, recorder);

  operation.set_filename("auth.kdbx");
  operation.set_password(secret("No-Gzip-1"));
  operation.openRemoteFile();
  finish(operation);
  EXPECT_EQ(recorder->failure_, "RemoteAuthenticationError/RemoteAuthenticationError");

  operation.set_filename("unknown.kdbx");
  // "unknown.kdbx" was never registered, so there is no URL to download.
  operation.openRemoteFile();
  // Checked before the run loop turns, so a failure delivered synchronously from openRemoteFile
  // would already show as a second failure here.
  EXPECT_EQ(recorder->failures, 1) << "never called back from inside the work method";
  finish(operation);
  EXPECT_EQ(recorder->failure_, "DownloadError/DownloadError");

  operation.set_filename("auth.kdbx");
  operation.set_password(secret("No-Gzip-1"));
  operation.set_username("user");
  operation.set_userpass(secret("secret"));
  operation.set_useCache(true);
  // With username and userpass set, the open succeeds; the two earlier failures, authentication
  // and download, stay counted.
  operation.openRemoteFile();
  finish(operation);
  EXPECT_EQ(recorder->successes, 1);
  EXPECT_EQ(recorder->failures, 2);
  // The test expects a database opened from a remote file not to be editable.
  EXPECT_FALSE(f.manager->_editable());
  EXPECT_TRUE(recorder->onMainThread);
}

TEST(FileManagerOperation, DelegateOrOperationGoneMidWork) {
  CORVANE_REQUIRE_FIXTURES();
  RunLoop::main();
  Folder f;
  f.addFixture("fkp-rounds50000.kdb", "db.kdb");
  auto recorder = std::make_shared<Recorder>(*f.manager);
  // A weak pointer watches the recorder's lifetime without keeping it alive.
  std::weak_ptr<Recorder> watch = recorder;
  {
    FileManagerOperation operation(f.manager, recorder);
    operation.set_filename("db.kdb");
    operation.set_password(secret("Kdb1-50000"));
    operation.openLocalFile();
    // Drops the test's only strong reference; if the operation held one, the weak pointer would
    // not have expired.
    recorder.reset();
    EXPECT_TRUE(watch.expired()) << "the operation does not keep the delegate";
  }
  // The work finishes without delegate and without operation; the file manager still opens the database.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return f.manager->_kdbReader() != nullptr; }, 60));
}

}  // namespace
}  // namespace corvane

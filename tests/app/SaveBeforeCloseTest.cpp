// Nothing unsaved is lost when the database closes, locks or Corvane ends.

#include <gmock/gmock.h>

#include "AppHarness.h"
#include "platform/SecretText.h"
#include "platform/ui/BusyOverlay.h"
#include "platform/ui/Window.h"

namespace corvane::apptest {
namespace {

// SetUp copies this fixture into the documents folder, so each test writes to its own copy and the
// fixture itself stays unchanged.
constexpr char kDatabase[] = "fkp-tree.kdb";
constexpr char kPassword[] = "Kdb1-Tree!";

// Each test starts with the database open and shown, and marked dirty without any real edit. The
// bytes in before_ and the number in version_ are taken before that mark, so any later difference
// can only come from a save.
class SaveBeforeClose : public AppHarness {
 protected:
  void SetUp() override {
    AppHarness::SetUp();
    CORVANE_REQUIRE_FIXTURES();
    std::filesystem::copy_file(test::fixturesDir() / kDatabase, documents() / kDatabase);
    launch();
    // Opened as the password prompt would, then changed as an editing screen would.
    delegate().fileManager().readFile(kDatabase, platform::SecretText(kPassword));
    delegate().showKdb();
    ASSERT_TRUE(delegate().isShowingDatabase());
    // This snapshot is what fileChanged compares against; it must be taken after opening and
    // before anything can write.
    before_ = test::readFile(documents() / kDatabase);
    version_ = delegate().fileManager().getVersionForFilename(kDatabase);
    // The dirty flag alone is what makes closing, locking and quitting go through a save first.
    delegate().fileManager().set_dirty(true);
  }
  bool fileChanged() { return test::readFile(documents() / kDatabase) != before_; }

  std::vector<uint8_t> before_;
  int64_t version_ = 0;
};

// Closing must not drop the database at once: the busy view covers the save, and the file list
// appears only after it. One save raises the version by exactly one (e.g. 4 before, 5 after), and
// the reader is cleared last.
TEST_F(SaveBeforeClose, ClosingSavesBehindTheBusyViewFirst) {
  delegate().showMainView();
  EXPECT_TRUE(app().window().isBusy()) << "the save runs behind the busy view";
  EXPECT_TRUE(delegate().isShowingDatabase()) << "the database stays until it is saved";
  ASSERT_TRUE(driver().waitFor("KDB Files", 30)) << driver().screen();
  EXPECT_FALSE(app().window().isBusy());
  EXPECT_TRUE(fileChanged());
  EXPECT_EQ(delegate().fileManager().getVersionForFilename(kDatabase), version_ + 1);
  EXPECT_EQ(delegate().fileManager()._kdbReader(), nullptr) << "closed after the save";
}

TEST_F(SaveBeforeClose, AFailedSaveShowsTheErrorAndStays) {
  // Without its folder nothing can be written beside the database.
  std::filesystem::rename(documents(), dir_.path() / "moved");
  delegate().showMainView();
  ASSERT_TRUE(driver().waitFor("Error Saving File", 30)) << driver().screen();
  driver().choose("OK");
  EXPECT_TRUE(delegate().isShowingDatabase());
  // After the error the database stays open and still dirty, so the user can try to save again.
  EXPECT_TRUE(delegate().fileManager()._dirty()) << "the changes are still there to save";
  EXPECT_NE(delegate().fileManager()._kdbReader(), nullptr);

  // Quitting offers to stay, or to end without saving.
  bool quit = false;
  // The callback runs only if quitting goes ahead. The first call is declined with "Stay", so quit
  // stays false and a second call is needed to test the other choice.
  delegate().willTerminate(true, [&] { quit = true; });
  ASSERT_TRUE(driver().waitFor("Quit Without Saving", 30)) << driver().screen();
  driver().choose("Stay");
  EXPECT_FALSE(quit);
  delegate().willTerminate(true, [&] { quit = true; });
  ASSERT_TRUE(driver().waitFor("Quit Without Saving", 30));
  driver().choose("Quit Without Saving");
  EXPECT_TRUE(quit);
}

TEST_F(SaveBeforeClose, QuittingSavesFirst) {
  bool quit = false;
  // Here the save succeeds, so the callback runs with no prompt once it ends; runUntil waits at
  // most 30 seconds for it.
  delegate().willTerminate(false, [&] { quit = true; });
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return quit; }, 30));
  EXPECT_TRUE(fileChanged());
  EXPECT_EQ(delegate().fileManager().getVersionForFilename(kDatabase), version_ + 1);
}

TEST_F(SaveBeforeClose, CancelOnTheUnlockPromptSavesToo) {
  // Advancing the clock by one second between resigning and becoming active brings up the password
  // prompt checked next.
  app().resignActive();
  clock_->advance(1);
  app().becomeActive();
  ASSERT_TRUE(driver().waitFor("Right password"));
  driver().tap("Cancel");
  ASSERT_TRUE(driver().waitFor("KDB Files", 30)) << driver().screen();
  EXPECT_TRUE(fileChanged());
}

// A screen's save runs behind its busy view: locking and quitting wait for it.
TEST_F(AppHarness, LockAndQuitWaitForARunningFileOperation) {
  addFile("alpha.kdb");
  launch();
  openDatabase("alpha");
  auto busy = std::make_unique<platform::BusyOverlay>("Saving");
  busy->show();
  app().resignActive();
  clock_->advance(1);
  app().becomeActive();
  bool quit = false;
  delegate().willTerminate(true, [&] { quit = true; });
  // The predicate is always false, so this just runs the loop for 0.3 seconds, giving a lock or
  // quit the chance to act if it wrongly did not wait.
  platform::RunLoop::main().runUntil([] { return false; }, 0.3);
  EXPECT_TRUE(delegate().isShowingDatabase()) << "not locked under a running save";
  EXPECT_FALSE(quit);
  busy->dismiss();
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return quit; }, 5));
  EXPECT_FALSE(delegate().isShowingDatabase()) << "locked once the save ended";
}

TEST_F(AppHarness, LockingTakesAwayAScreenPresentedOverTheDatabase) {
  addFile("alpha.kdb");
  launch();
  openDatabase("alpha");
  // A modal list stands in for an edit screen over the database; the lock prompt must replace it,
  // not sit beside it.
  delegate().currentViewController()->presentModalViewController(
      std::make_shared<StandInList>("Edit Entry", std::vector<std::string>{"Title: Bank"}), true);
  ASSERT_TRUE(driver().waitFor("Title: Bank"));
  app().resignActive();
  clock_->advance(1);
  app().becomeActive();
  ASSERT_TRUE(driver().waitFor("Right password"));
  EXPECT_FALSE(driver().sees("Title: Bank"));
}

}  // namespace
}  // namespace corvane::apptest

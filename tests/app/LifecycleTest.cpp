// Launch, top-level screens and auto-lock of the application delegate.

#include <gmock/gmock.h>

#include "AppHarness.h"
#include "app/MainViewController.h"
#include "app/Settings.h"
#include "ui/RatingPrompt.h"

namespace corvane::apptest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Exercises the application delegate across launches and while it runs, using AppHarness with a
// settings store store_, a fake clock clock_ and kdbViews_, the count of database screens built.
// It checks that the first launch writes defaults through to the store and later launches keep the
// user's values. It checks that the main screen and the database screen replace each other, and
// the range of image names. It also checks auto-lock after an absence longer than the timeout
// (table-driven in LockTimeout) and after no key for the timeout while active, with unlock
// returning to the same screen and Cancel closing the database.
class Lifecycle : public AppHarness {};

// The first launch counts as use 1 and records the version string. The second launch keeps "/Mine"
// and the large clipboard delay unchanged, counts use 2, and still has 0 significant events
// because no database was opened.
TEST_F(Lifecycle, FirstLaunchWritesTheDefaultsThroughAndLaterLaunchesKeepTheUsersChoice) {
  launch();
  platform::UserDefaults reread(store_->path());
  EXPECT_EQ(reread.stringForKey(Settings::kDropboxFolderKey), "/Crypted") << "written through to the file";
  EXPECT_EQ(reread.integerForKey(Settings::kClipboardKey), 10) << "the delay the settings row shows is the one in force";
  EXPECT_EQ(reread.integerForKey(RatingPrompt::kUseCountKey), 1);
  EXPECT_EQ(reread.stringForKey(RatingPrompt::kCurrentVersionKey), "9.9 (test)");

  // TearDown ends the first app, so the values written now are what the second launch reads.
  TearDown();
  store_->setString(Settings::kDropboxFolderKey, "/Mine");
  store_->setInteger(Settings::kClipboardKey, 200000000);
  launch();
  EXPECT_EQ(store_->stringForKey(Settings::kDropboxFolderKey), "/Mine");
  EXPECT_EQ(store_->integerForKey(Settings::kClipboardKey), 200000000);
  EXPECT_EQ(store_->integerForKey(RatingPrompt::kUseCountKey), 2);
  EXPECT_EQ(store_->integerForKey(RatingPrompt::kSignificantEventCountKey), 0);
}

// Opening a database drops the main screen and counts one significant event. Calling showKdb again
// keeps the single database screen, and going back builds a new main screen on the file list.
TEST_F(Lifecycle, StartsOnTheFileListAndSwitchesBetweenMainScreenAndDatabase) {
  addFile("alpha.kdb");
  launch();
  EXPECT_THAT(driver().screen(), HasSubstr("KDB Files"));
  EXPECT_TRUE(driver().sees("alpha"));
  openDatabase("alpha");
  EXPECT_TRUE(delegate().isShowingDatabase());
  EXPECT_EQ(delegate().mainView(), nullptr) << "the main screen goes with the database screen";
  EXPECT_EQ(store_->integerForKey(RatingPrompt::kSignificantEventCountKey), 1) << "an opened database counts";
  delegate().showKdb();
  EXPECT_EQ(kdbViews_, 1) << "showing the database again builds no second screen";

  delegate().showMainView();
  ASSERT_TRUE(driver().waitFor("alpha"));
  EXPECT_FALSE(delegate().isShowingDatabase());
  EXPECT_THAT(driver().screen(), HasSubstr("KDB Files")) << "a fresh main screen opens on the file list";
}

// Valid indexes run from 0 to 68. 69 and the largest uint32 both give nullopt.
TEST_F(Lifecycle, ImageNamesStopAt68) {
  launch();
  EXPECT_EQ(delegate().loadImage(0), "0");
  EXPECT_EQ(delegate().loadImage(68), "68");
  EXPECT_EQ(delegate().loadImage(69), std::nullopt);
  EXPECT_EQ(delegate().loadImage(UINT32_MAX), std::nullopt);
}

// The timeout as stored under kTimeoutKey, the time away in clock_->advance units, and whether the
// database must be locked on return.
struct LockCase {
  int64_t timeout;
  double away;
  bool locks;
};

class LockTimeout : public AppHarness, public ::testing::WithParamInterface<LockCase> {};

// Only the time between resignActive and becomeActive decides. Activity reported while away does
// not reset it.
TEST_P(LockTimeout, AnAbsenceLongerThanTheTimeoutLocks) {
  const LockCase& c = GetParam();
  addFile("alpha.kdb");
  store_->setInteger(Settings::kTimeoutKey, c.timeout);
  launch();
  openDatabase("alpha");
  app().resignActive();
  clock_->advance(c.away);
  delegate().userActivity();  // keys pressed elsewhere do not count; only the absence does
  app().becomeActive();
  driver().layout();
  EXPECT_EQ(driver().sees("Right password"), c.locks) << driver().screen();
  EXPECT_EQ(delegate().isShowingDatabase(), !c.locks);
}

// An absence equal to the timeout keeps the database open and a longer one locks (10 against
// 10.5). A timeout of 0 locks after any absence, and kNever does not lock even after 1e7.
INSTANTIATE_TEST_SUITE_P(Table, LockTimeout,
                         ::testing::Values(LockCase{10, 10.0, false}, LockCase{10, 10.5, true}, LockCase{0, 0.001, true},
                                           LockCase{30, 29.9, false}, LockCase{3600, 3601, true},
                                           LockCase{Settings::kNever, 1e7, false}));

// The lock prompt hides the database screen. Unlocking shows that same screen again, so kdbViews_
// stays 1. Cancel on the prompt closes the database and returns to the file list.
TEST_F(Lifecycle, UnlockReturnsToTheSameScreenAndCancelClosesTheDatabase) {
  addFile("alpha.kdb");
  launch();
  openDatabase("alpha");
  driver().tap("Internet");
  ASSERT_TRUE(driver().waitFor("Entry of Internet"));

  app().resignActive();
  clock_->advance(1);
  app().becomeActive();
  ASSERT_TRUE(driver().waitFor("Right password"));
  EXPECT_THAT(driver().screen(), Not(HasSubstr("Entry of Internet"))) << "nothing of the database shows while locked";
  driver().tap("Right password");
  ASSERT_TRUE(driver().waitFor("Entry of Internet")) << "back where the user was";
  EXPECT_EQ(kdbViews_, 1);

  app().resignActive();
  clock_->advance(1);
  app().becomeActive();
  ASSERT_TRUE(driver().waitFor("Right password"));
  driver().tap("Cancel");
  ASSERT_TRUE(driver().waitFor("KDB Files"));
  EXPECT_FALSE(delegate().isShowingDatabase());

  // Neither the main screen nor the lock prompt ever locks.
  app().resignActive();
  clock_->advance(100);
  app().becomeActive();
  EXPECT_TRUE(driver().sees("alpha"));
}

// While the app is active, the timeout counts from the last key. After 20, a key, then 25 more,
// the database stays open; 6 more, 31 since the key, locks it. With a timeout of 0 the limit
// becomes kShortestKeyAbsence: one less stays open, two more locks.
TEST_F(Lifecycle, NoKeyForTheTimeoutLocksATerminalThatKeepsTheFocus) {
  addFile("alpha.kdb");
  store_->setInteger(Settings::kTimeoutKey, 30);
  launch();
  openDatabase("alpha");
  clock_->advance(20);
  delegate().userActivity();
  clock_->advance(25);
  EXPECT_TRUE(delegate().isShowingDatabase()) << "a key 25 s ago keeps it open";
  clock_->advance(6);
  EXPECT_FALSE(delegate().isShowingDatabase()) << driver().screen();
  EXPECT_TRUE(driver().sees("Right password"));

  // "Immediately" still leaves the user some seconds between keys.
  store_->setInteger(Settings::kTimeoutKey, 0);
  driver().tap("Right password");
  clock_->advance(CorvaneAppDelegate::kShortestKeyAbsence - 1);
  EXPECT_TRUE(delegate().isShowingDatabase());
  clock_->advance(2);
  EXPECT_FALSE(delegate().isShowingDatabase());
}

}  // namespace
}  // namespace corvane::apptest

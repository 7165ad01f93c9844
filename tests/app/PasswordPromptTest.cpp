// The password prompt: opening files (local and remote) with the message for
// every kind of failure, one open per attempt, the key derivation's progress,
// a key file given by path, and the unlock check after auto-lock.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/PasswordViewController.h"
#include "ScreenTestSupport.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Tests the password prompt inside a ScreenTest. It covers opening local and remote files, the
// alert for each kind of failure, and a single open per attempt while key derivation runs with its
// progress bar. It also covers a key file found beside the database or given by path, and the
// unlock prompt after auto-lock. Tests present the prompt through navigator_ and type with
// driver_. They read the outcome from the alert, from navigator_'s opens, mainViews and
// shownAgain, and from the prompt's own state.
class PasswordPromptTest : public testing::ScreenTest {
 protected:
  // The prompt's alert message after a failed open.
  std::string failureMessage() {
    bool shown = platform::RunLoop::main().runUntil([&] { return driver_.layout().dialog.has_value(); }, 60);
    if (!shown) return "(no alert) " + driver_.screen();
    return driver_.layout().dialog->message;
  }
};

// Covers wrong passwords in both formats, an unsupported cipher and an unsupported version, and
// damaged content whose error code follows "might not be correct". The truncated file gives the
// plain wrong-password message. After each alert the prompt is usable again and no database has
// been opened.
TEST_F(PasswordPromptTest, EachFailureHasItsMessage) {
  struct Case {
    const char* fixture;
    const char* password;
    const char* message;
  } cases[] = {
      {"wrong-password.kdbx", "No-Gzip-1-wrong0", "Master password is not correct"},
      {"kdb1-wrong-password.kdb", "Kdb1-Tree!-wrong0", "Master password is not correct"},
      {"cipher-twofish.kdbx", "Twofish-1", "File is not supported (error code:UnsupportedCipher)"},
      {"kdb1-version-40000.kdb", "x", "File is not supported (error code:UnsupportedVersion)"},
      {"gzip-truncated.kdbx", "Damaged-1", "Master password might not be correct (error code:UnzipError)"},
      {"bad-xml.kdbx", "Damaged-1", "Master password might not be correct (error code:Failed to parse database)"},
      {"truncated.kdbx", "Kxc-Edited-2000", "Master password is not correct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    addFixture(c.fixture);
    navigator_->presentPasswordView(c.fixture, false);
    driver_.type(c.password).tap("OK");
    EXPECT_EQ(failureMessage(), c.message);
    driver_.choose("OK");
    // The prompt stays, ready for another attempt.
    EXPECT_TRUE(driver_.element("OK").enabled);
    EXPECT_TRUE(driver_.element("Cancel").enabled);
    EXPECT_EQ(navigator_->opens, 0);
  }
}

// A remote prompt also offers server credentials and a cached-file choice. A 401 and a 404 from
// the test server lead to different alerts.
TEST_F(PasswordPromptTest, RemoteFailuresHaveTheirMessages) {
  struct Case {
    int status;
    const char* message;
  } cases[] = {{401, "Server authentication error"}, {404, "Cannot download the file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    testing::StatusServer server(c.status);
    navigator_->fileManager().addRemoteFile("remote.kdbx", server.url("/remote.kdbx"));
    navigator_->presentPasswordView("remote.kdbx", true);
    EXPECT_TRUE(driver_.sees("Server side authentication"));
    EXPECT_TRUE(driver_.sees("Use cached file"));
    driver_.type("secret").tap("Name").type("user").tap("Domain").type("WORK").tap("OK");
    EXPECT_EQ(failureMessage(), c.message);
    driver_.choose("OK");
  }
}

// A remote open succeeds, but the database is not editable. No Edit shows anywhere, Apply is
// disabled, and both password fields (the two counted) are disabled with the readonly placeholder.
TEST_F(PasswordPromptTest, RemoteOpenIsReadOnly) {
  auto bytes = test::readFile(test::fixturesDir() / "pkp-full.kdbx");
  testing::StatusServer server(200, bytes);
  navigator_->fileManager().addRemoteFile("remote.kdbx", server.url("/remote.kdbx"));
  navigator_->presentPasswordView("remote.kdbx", true);
  driver_.type("Pkp-Full-2024").tap("OK");
  ASSERT_TRUE(driver_.waitFor("Passwords", 60)) << driver_.screen();
  EXPECT_FALSE(navigator_->isEditable());
  // No Edit button on group screens, no Edit segment on entry screens, no password change.
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("Edit")));
  driver_.tap("Root-level entry");
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("Edit")));
  driver_.selectTab("Settings");
  EXPECT_FALSE(driver_.element("Apply").enabled);
  int fields = 0;
  for (const auto& e : driver_.layout().content) {
    if (e.kind != platform::ScreenLayout::Element::Kind::Field) continue;
    ++fields;
    EXPECT_EQ(e.placeholder, "File is readonly");
    EXPECT_FALSE(e.enabled);
  }
  EXPECT_EQ(fields, 2);
}

// kxc-created.kdbx derives its key with 1,000,000 rounds: long enough to see
// the bar move and to press OK again meanwhile.
TEST_F(PasswordPromptTest, OneOpenPerAttemptWithProgressWhileItRuns) {
  addFixture("kxc-created.kdbx");
  auto screen = navigator_->presentPasswordView("kxc-created.kdbx", false);
  auto& prompt = static_cast<PasswordViewController&>(*screen);
  driver_.type("Kxc-Created#2024");
  prompt.okClicked();
  prompt.okClicked();
  driver_.pressReturn();
  EXPECT_TRUE(prompt.isLoading());
  EXPECT_FALSE(driver_.element("OK").enabled);
  bool progressed = platform::RunLoop::main().runUntil(
      [&] { return !prompt.progressView().isHidden() && prompt.progressView().progress() > 0; }, 60);
  EXPECT_TRUE(progressed);
  ASSERT_TRUE(driver_.waitFor("Passwords", 120)) << driver_.screen();
  platform::RunLoop::main().runUntil([] { return false; }, 0.5);  // a second open would report by now
  EXPECT_EQ(navigator_->opens, 1);
}

// After a failed open the bar is hidden and loading has ended. The field still holds the five
// letters of "wrong", so five backspaces clear it before the right password.
TEST_F(PasswordPromptTest, ProgressIsHiddenAfterAFailure) {
  addFixture("kxc-created.kdbx");
  auto screen = navigator_->presentPasswordView("kxc-created.kdbx", false);
  auto& prompt = static_cast<PasswordViewController&>(*screen);
  driver_.type("wrong").tap("OK");
  EXPECT_EQ(failureMessage(), "Master password is not correct");
  EXPECT_TRUE(prompt.progressView().isHidden());
  EXPECT_FALSE(prompt.isLoading());
  driver_.choose("OK");
  // Typed values stay for another attempt; this one succeeds.
  driver_.tap("Master Password").backspace().backspace().backspace().backspace().backspace();
  driver_.type("Kxc-Created#2024").pressReturn();
  EXPECT_TRUE(driver_.waitFor("Passwords", 120)) << driver_.screen();
}

// The key file beside the database opens it with the password alone. Once the key file is moved,
// the same password fails until the prompt's key file field holds the new path.
TEST_F(PasswordPromptTest, KeyFileBesideTheDatabaseOrGivenByPath) {
  addFixture("keyfile-hashed.kdbx");
  openThroughPrompt("keyfile-hashed.kdbx", "Hashed-Key-1");
  EXPECT_EQ(navigator_->opens, 1);

  // Moved away: the password alone is wrong, the path given in the prompt works.
  std::filesystem::rename(dataFile("keyfile-hashed.kdbx.key"), data_->file("elsewhere.key"));
  navigator_->presentPasswordView("keyfile-hashed.kdbx", false);
  driver_.type("Hashed-Key-1").tap("OK");
  EXPECT_EQ(failureMessage(), "Master password is not correct");
  driver_.choose("OK").tap(PasswordViewController::kKeyFilePlaceholder).type(data_->file("elsewhere.key")).tap("OK");
  EXPECT_TRUE(driver_.waitFor("Passwords", 60)) << driver_.screen();
}

// The typed text must match the open database's key exactly, including case. An empty entry
// unlocks only the file whose password is empty. On success the waiting database screen is shown
// again. On failure an alert appears, nothing is shown again, and Cancel clears the reader and
// builds a new main screen.
TEST_F(PasswordPromptTest, UnlockComparesWithTheOpenDatabase) {
  struct Case {
    const char* fixture;
    const char* password;
    const char* typed;
    bool unlocks;
  } cases[] = {
      {"pkp-full.kdbx", "Pkp-Full-2024", "Pkp-Full-2024", true},
      {"pkp-full.kdbx", "Pkp-Full-2024", "pkp-full-2024", false},
      {"pkp-full.kdbx", "Pkp-Full-2024", "", false},
      {"fxw-empty-password.kdbx", "", "", true},
      {"fxw-empty-password.kdbx", "", "x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " typed '" + c.typed + "'");
    // Fixtures repeat across cases, so each one is added only if it is not yet in the data folder.
    if (!std::filesystem::exists(dataFile(c.fixture))) addFixture(c.fixture);
    openDirectly(c.fixture, c.password);
    auto waiting = navigator_->kdbView;
    // Cleared so that each case sees only its own return to the waiting screen.
    navigator_->shownAgain.reset();
    platform::Application::shared().window().setRootViewController(makeUnlockView(*navigator_, c.fixture, waiting));
    driver_.tap("Master Password").type(c.typed).tap("OK");
    if (c.unlocks) {
      EXPECT_EQ(navigator_->shownAgain, waiting);
      EXPECT_TRUE(driver_.sees("Passwords"));
    } else {
      ASSERT_TRUE(driver_.layout().dialog.has_value());
      EXPECT_EQ(driver_.layout().dialog->message, "Master password is not correct");
      EXPECT_EQ(navigator_->shownAgain, nullptr);
      driver_.choose("OK");
      // Cancel closes the database and goes to the file list.
      int before = navigator_->mainViews;
      driver_.tap("Cancel");
      EXPECT_EQ(navigator_->mainViews, before + 1);
      EXPECT_EQ(navigator_->fileManager()._kdbReader(), nullptr);
    }
  }
}

}  // namespace
}  // namespace corvane

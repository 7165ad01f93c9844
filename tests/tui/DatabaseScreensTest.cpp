// The database screens in the real program under tmux: open a database from
// the file list with its password, walk to an entry, reveal and copy its
// password (read back from a private X server's clipboard), and find the
// entry with the search.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TmuxSession.h"
#include "support/VirtualDisplay.h"

extern char** environ;

namespace corvane::tui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kReverse = "\033[7m";
const std::filesystem::path kFixtures = CORVANE_FIXTURES_DIR;

class DatabaseScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kFixtures / "manifest.json")) GTEST_SKIP() << "fixtures not found at " << kFixtures;
    documents_ = std::filesystem::temp_directory_path() / ("corvane-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(documents_ / "config");
    std::filesystem::copy_file(kFixtures / "pkp-full.kdbx", documents_ / "pkp-full.kdbx");
  }
  void TearDown() override {
    session_.reset();
    std::error_code ec;
    std::filesystem::remove_all(documents_, ec);
  }
  void start(const std::string& display) {
    std::vector<std::string> command{"env",          "LANG=C.UTF-8",           "DISPLAY=" + display, "WAYLAND_DISPLAY=",
                                     "XDG_CONFIG_HOME=" + (documents_ / "config").string(),
                                     CORVANE_PROGRAM, "--documents", documents_.string()};
    session_ = std::make_unique<TmuxSession>(command, 100, 40);
  }
  // Moves the cursor down (at most `limit` steps) until the line holding the text is highlighted.
  bool moveTo(const std::string& text, int limit = 40) {
    for (int i = 0; i < limit; ++i) {
      if (session_->waitForLineWith(text, kReverse, 0.3)) return true;
      session_->keys({"Down"});
    }
    return session_->waitForLineWith(text, kReverse, 1);
  }

  std::filesystem::path documents_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(DatabaseScreensTest, OpenWalkRevealCopyAndSearch) {
  test::VirtualDisplay display;
  start(display.display());
  // The file list names files without their ending.
  ASSERT_TRUE(session_->waitFor("pkp-full")) << session_->capture();
  ASSERT_TRUE(moveTo("pkp-full")) << session_->capture();
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("Password of File pkp-full.kdbx")) << session_->capture();
  session_->type("Pkp-Full-2024");
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("Root-level entry", 30)) << session_->capture();
  EXPECT_THAT(session_->capture(), HasSubstr("Passwords"));

  ASSERT_TRUE(moveTo("Internet")) << session_->capture();
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("GitHub")) << session_->capture();
  ASSERT_TRUE(moveTo("GitHub")) << session_->capture();
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("octocat")) << session_->capture();
  EXPECT_THAT(session_->capture(), Not(HasSubstr("gh-ÄÖÜ-ß-1")));

  // The key segment is the first button of the bar: it reveals the password.
  session_->keys({"F1"});
  ASSERT_TRUE(session_->waitFor("gh-ÄÖÜ-ß-1")) << session_->capture();
  session_->keys({"F1"});
  ASSERT_TRUE(session_->waitUntilGone("gh-ÄÖÜ-ß-1")) << session_->capture();

  ASSERT_TRUE(moveTo("password")) << session_->capture();
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("Copy")) << session_->capture();
  session_->keys({"Enter"});
  if (!display.display().empty()) {
    std::string read = "DISPLAY=" + display.display() + " xclip -selection clipboard -out 2>/dev/null";
    std::string pasted;
    for (int i = 0; i < 50 && pasted != "gh-ÄÖÜ-ß-1"; ++i) {
      RunResult result = runProgram({"sh", "-c", read}, "/dev/null", 5);
      pasted = result.output;
      if (pasted != "gh-ÄÖÜ-ß-1") ::usleep(100000);
    }
    EXPECT_EQ(pasted, "gh-ÄÖÜ-ß-1") << "the real password is on the clipboard";
  }
  EXPECT_THAT(session_->capture(), Not(HasSubstr("gh-ÄÖÜ-ß-1"))) << "while bullets show";

  // The search tab finds it by a word of its name, whatever the case.
  session_->keys({"Tab"});
  ASSERT_TRUE(session_->waitFor("Credit card")) << session_->capture();
  session_->keys({"Home", "Enter"});  // the search bar is the first thing on the screen
  session_->type("GITH");
  ASSERT_TRUE(session_->waitUntilGone("Credit card")) << session_->capture();
  EXPECT_THAT(session_->capture(), HasSubstr("GitHub"));
  EXPECT_THAT(session_->capture(), HasSubstr("octocat"));
}

}  // namespace
}  // namespace corvane::tui::testing

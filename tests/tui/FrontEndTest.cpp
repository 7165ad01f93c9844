// The corvane program in a real pseudo-terminal: tmux runs it, send-keys
// types, capture-pane reads the screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "TmuxSession.h"

namespace corvane::tui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kWidth = 80;
constexpr int kHeight = 24;

// The pane's shell notes the terminal modes, runs corvane, then says whether
// the modes are back as they were and how corvane ended, and stays. It
// survives the Ctrl-C meant for corvane; corvane gets the default disposition.
std::vector<std::string> paneCommand(const std::string& documents) {
  std::string script = std::string("trap : INT; before=$(stty -g); ") + CORVANE_PROGRAM + " --documents " + documents +
                       "; rc=$?; if [ \"$(stty -g)\" = \"$before\" ]; then r=RESTORED; else r=CHANGED; fi; "
                       "echo \"$r rc=$rc\"; exec sleep 120";
  return {"env", "LANG=C.UTF-8", "sh", "-c", script};
}

constexpr const char* kReverse = "\033[7m";

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<TmuxSession>(paneCommand("/tmp/corvane-tui-documents"), kWidth, kHeight);
    ASSERT_TRUE(session_->waitFor("Try the keys")) << session_->capture();
  }
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(FrontEndTest, StartsWithTheFirstScreenMovesSelectsAndGoesBack) {
  std::string screen = session_->capture();
  EXPECT_THAT(screen, HasSubstr("Corvane"));
  EXPECT_THAT(screen, HasSubstr("/tmp/corvane-tui-documents")) << "the documents folder from --documents";
  EXPECT_THAT(screen, HasSubstr("^C quit"));
  EXPECT_EQ(session_->query("#{alternate_on}"), "1");

  session_->keys({"Down"});
  EXPECT_TRUE(session_->waitForLineWith("About this screen", kReverse)) << "the highlight follows the cursor";

  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("A placeholder until the screens exist.")) << session_->capture();
  EXPECT_THAT(session_->capture(), HasSubstr("Esc \u2039 Corvane"));
  session_->keys({"Escape"});
  ASSERT_TRUE(session_->waitFor("Try the keys")) << session_->capture();
  EXPECT_THAT(session_->capture(), Not(HasSubstr("A placeholder")));
}

TEST_F(FrontEndTest, SecureFieldShowsBulletsAndTheAlertIsAnswered) {
  session_->keys({"Down", "Up"});  // onto the password field, which takes the focus
  ASSERT_TRUE(session_->waitFor("\u23ce Done")) << session_->capture();
  session_->type("hunter2");
  ASSERT_TRUE(session_->waitFor("\u2022\u2022\u2022\u2022\u2022\u2022\u2022")) << session_->capture();
  EXPECT_THAT(session_->capture(), Not(HasSubstr("hunter2")));

  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("7 characters.")) << session_->capture();
  EXPECT_THAT(session_->capture(), HasSubstr("Password typed"));
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitUntilGone("Password typed")) << session_->capture();
  EXPECT_THAT(session_->capture(), HasSubstr("Master Password")) << "the field was emptied";
}

TEST_F(FrontEndTest, ResizeRedrawsForTheNewSize) {
  session_->resize(50, 15);
  ASSERT_TRUE(session_->waitFor("                     Corvane")) << session_->capture();
  std::istringstream lines(session_->capture());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_THAT(rows[14], HasSubstr("^C quit")) << "the status line moved to the new bottom";
  EXPECT_EQ(rows[0].find("Corvane"), 21u) << "the title is centred again";
}

TEST_F(FrontEndTest, CtrlCQuitsWithTheTerminalRestored) {
  session_->keys({"Down", "Up"});  // a field with the focus shows the terminal's cursor
  session_->keys({"C-c"});
  ASSERT_TRUE(session_->waitFor("RESTORED rc=0")) << session_->capture();
  EXPECT_EQ(session_->query("#{alternate_on}"), "0");
  EXPECT_EQ(session_->query("#{cursor_flag}"), "1");
}

TEST_F(FrontEndTest, CrashSignalRestoresTheTerminalBeforeTheProcessEnds) {
  int pid = session_->childPid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGSEGV);
  ASSERT_TRUE(session_->waitFor("RESTORED rc=139")) << session_->capture();
  EXPECT_EQ(session_->query("#{alternate_on}"), "0");
}

TEST(Program, RefusesToDrawWhenStandardInputIsNoTerminal) {
  RunResult result = runProgram({CORVANE_PROGRAM, "--documents", "/tmp"}, "/dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.output, HasSubstr("standard input is not a terminal"));
}

TEST(Program, BadUsageExitsWithStatus2) {
  RunResult result = runProgram({CORVANE_PROGRAM, "--documents"}, "/dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.output, HasSubstr("usage: corvane"));
}

}  // namespace
}  // namespace corvane::tui::testing

// The corvane program in a real pseudo-terminal: tmux runs it, send-keys
// types, capture-pane reads the screen, curl fetches what it serves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "TmuxSession.h"

namespace corvane::tui::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Pane size in columns and rows given to each tmux session.
constexpr int kWidth = 80;
constexpr int kHeight = 24;
// ANSI reverse-video escape; waitForLineWith looks for it on the line holding the text to find the
// highlighted row.
constexpr const char* kReverse = "\033[7m";

// A documents folder and a configuration folder of the test's own.
class Folders {
 public:
  // mkdtemp fills the XXXXXX in the buffer, and Documents and config are created inside the new
  // folder.
  Folders() {
    char pattern[] = "/tmp/corvane-app-XXXXXX";
    if (::mkdtemp(pattern)) root_ = pattern;
    std::filesystem::create_directories(documents());
    std::filesystem::create_directories(root_ / "config");
  }
  ~Folders() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path documents() const { return root_ / "Documents"; }
  std::filesystem::path config() const { return root_ / "config"; }
  std::filesystem::path root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// Wraps s in single quotes for the shell without escaping, so s must contain no single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The pane's shell notes the terminal modes, runs corvane, then says whether
// the modes are back as they were and how corvane ended, and stays. It
// survives the Ctrl-C meant for corvane; corvane gets the default disposition.
std::vector<std::string> paneCommand(const Folders& folders, const std::vector<std::string>& files = {}) {
  // stty -g saves the terminal modes in a form the shell can compare afterwards. A trapped signal
  // is reset to its default in an exec'd child, which is how the program gets the default
  // disposition while the shell survives.
  std::string script = std::string("trap : INT; before=$(stty -g); ") + CORVANE_PROGRAM + " --documents " +
                       quoted(folders.documents().string()) + " --log " + quoted((folders.root() / "log").string());
  for (const auto& f : files) script += " " + quoted(f);
  // $? is 0 on a normal quit and 128+N when killed by signal N, so SIGTERM (15) shows as rc=143
  // and SIGSEGV (11) as rc=139. exec sleep keeps the pane alive so the last line can still be
  // captured.
  script += "; rc=$?; if [ \"$(stty -g)\" = \"$before\" ]; then r=RESTORED; else r=CHANGED; fi; "
            "echo \"$r rc=$rc\"; exec sleep 120";
  // DISPLAY and WAYLAND_DISPLAY are emptied for the program. XDG_CONFIG_HOME points at the test's
  // own config folder, where the settings file is later read back.
  return {"env", "LANG=C.UTF-8", "XDG_CONFIG_HOME=" + folders.config().string(), "DISPLAY=", "WAYLAND_DISPLAY=",
          "sh", "-c", script};
}

std::filesystem::path fixture(const std::string& name) { return std::filesystem::path(CORVANE_FIXTURES_DIR) / name; }

class Corvane : public ::testing::Test {
 protected:
  // The fixtures are copied, so the program works on copies, with one of them renamed Family.kdbx.
  // Every test starts once the "KDB Files" title is on screen.
  void SetUp() override {
    if (!std::filesystem::exists(fixture("fkp-tree.kdb"))) GTEST_SKIP() << "fixtures not found";
    std::filesystem::copy_file(fixture("fkp-tree.kdb"), folders_.documents() / "fkp-tree.kdb");
    std::filesystem::copy_file(fixture("fxw-v20000.kdbx"), folders_.documents() / "Family.kdbx");
    session_ = std::make_unique<TmuxSession>(paneCommand(folders_), kWidth, kHeight);
    ASSERT_TRUE(session_->waitFor("KDB Files")) << session_->capture();
  }
  Folders folders_;
  std::unique_ptr<TmuxSession> session_;
};

// The list shows titles without file endings, the function-key bar and the status line, all on the
// alternate screen (#{alternate_on} is 1). After one Down the reverse-video highlight sits on
// fkp-tree.
TEST_F(Corvane, StartsOnTheFileListOfTheDocumentsFolder) {
  ASSERT_TRUE(session_->waitFor("fkp-tree")) << session_->capture();
  std::string screen = session_->capture();
  EXPECT_THAT(screen, HasSubstr("Family"));
  EXPECT_THAT(screen, Not(HasSubstr(".kdbx"))) << "titles without their ending";
  EXPECT_THAT(screen, HasSubstr("F1 +"));
  EXPECT_THAT(screen, HasSubstr("F2 Edit"));
  EXPECT_THAT(screen, HasSubstr("Settings"));
  EXPECT_THAT(screen, HasSubstr("^C quit"));
  EXPECT_EQ(session_->query("#{alternate_on}"), "1");
  session_->keys({"Down"});
  EXPECT_TRUE(session_->waitForLineWith("fkp-tree", kReverse)) << "the highlight follows the cursor";
}

// Choosing the fourth entry of the Lock Timeout list shows "1 Minute", and after quitting the
// settings file holds it as <integer>60</integer> seconds. The Tab steps also check the two other
// tabs and that a link only reports its address on the status line.
TEST_F(Corvane, SettingsChoicesAndTheDocumentTabs) {
  session_->keys({"Tab"});
  ASSERT_TRUE(session_->waitFor("Empty clipboard")) << session_->capture();
  EXPECT_THAT(session_->capture(), HasSubstr("Corvane v"));
  EXPECT_THAT(session_->capture(), HasSubstr("10 Seconds")) << "the clipboard default stored at first launch";
  session_->keys({"Down"});  // from the switch past the folder, which is only edited while linked
  ASSERT_TRUE(session_->waitForLineWith("Timeout", kReverse)) << session_->capture();
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("Lock Timeout")) << session_->capture();
  session_->keys({"Down", "Down", "Down", "Enter", "Escape"});
  ASSERT_TRUE(session_->waitFor("1 Minute >")) << session_->capture();

  session_->keys({"Tab"});
  ASSERT_TRUE(session_->waitFor("Corvane handbook")) << session_->capture();
  session_->keys({"Tab"});
  ASSERT_TRUE(session_->waitFor("Built with")) << session_->capture();
  session_->keys({"Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(session_->waitFor("Open in a browser: https://")) << "links go to the opener, shown on the status line";

  session_->keys({"C-c"});
  ASSERT_TRUE(session_->waitFor("RESTORED rc=0")) << session_->capture();
  std::ifstream settings(folders_.config() / "corvane" / "settings.plist");
  std::stringstream text;
  text << settings.rdbuf();
  EXPECT_THAT(text.str(), HasSubstr("<key>timeout</key>"));
  EXPECT_THAT(text.str(), HasSubstr("<integer>60</integer>"));
}

// Seven bullets stand for the seven typed characters, and the typed text never shows. F1 on this
// form cancels back to the list.
TEST_F(Corvane, SecureFieldsOfTheNewFileFormShowBullets) {
  session_->keys({"F1"});
  ASSERT_TRUE(session_->waitFor("New KDB 1.0 File")) << session_->capture();
  session_->keys({"Enter"});
  ASSERT_TRUE(session_->waitFor("Retype Password")) << session_->capture();
  session_->keys({"Down"});
  session_->type("hunter2");
  ASSERT_TRUE(session_->waitFor("\u2022\u2022\u2022\u2022\u2022\u2022\u2022")) << session_->capture();
  EXPECT_THAT(session_->capture(), Not(HasSubstr("hunter2")));
  session_->keys({"F1"});  // Cancel
  ASSERT_TRUE(session_->waitFor("fkp-tree")) << session_->capture();
}

// The third upload choice starts a listener. The address is read off the dialog and the listing
// fetched with curl, and once Cancel closes the alert a second fetch must fail.
TEST_F(Corvane, TheListeningAlertsAddressServesTheListing) {
  session_->keys({"F1"});
  ASSERT_TRUE(session_->waitFor("Upload From Desktop")) << session_->capture();
  session_->keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(session_->waitFor("Listening")) << session_->capture();
  std::string screen = session_->capture();
  if (screen.find("Start your WiFi adapter") != std::string::npos) GTEST_SKIP() << "no network interface here";
  // The dialog may wrap the address; the port follows the first colon after "http://".
  std::string flat = std::regex_replace(screen, std::regex("\n|\u2502"), " ");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(flat, m, std::regex(R"(http://([0-9.]+):([0-9]+))"))) << screen;
  std::string url = "http://" + m[1].str() + ":" + m[2].str() + "/";
  // curl -s drops the progress output, and -m 5 caps the whole request at 5 seconds.
  RunResult page = runProgram({"curl", "-s", "-m", "5", url}, "/dev/null", 10);
  EXPECT_THAT(page.output, HasSubstr("<a href=\"Family.kdbx\">Family.kdbx</a>")) << url;
  session_->keys({"Enter"});  // Cancel ends the sharing
  ASSERT_TRUE(session_->waitUntilGone("Listening")) << session_->capture();
  RunResult after = runProgram({"curl", "-s", "-m", "3", url}, "/dev/null", 10);
  // A non-zero curl status means the connection was refused or timed out within 3 seconds.
  EXPECT_NE(after.status, 0) << "nothing listens once the alert is gone";
}

// After resizing to 50x15 the capture has exactly 15 lines and the last one holds the status line,
// so the program redrew for the new size.
TEST_F(Corvane, ResizeRedrawsForTheNewSize) {
  session_->resize(50, 15);
  ASSERT_TRUE(session_->waitFor("F1 +                Corvane")) << session_->capture();
  std::istringstream lines(session_->capture());
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 15u);
  EXPECT_THAT(rows[14], HasSubstr("^C quit")) << "the status line moved to the new bottom";
}

// SIGTERM goes to the program itself, not to the shell, and it must leave the alternate screen and
// restore the modes before ending.
TEST_F(Corvane, TerminationSignalQuitsWithTheTerminalRestored) {
  int pid = session_->childPid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
  ASSERT_TRUE(session_->waitFor("RESTORED rc=143")) << session_->capture();
  EXPECT_EQ(session_->query("#{alternate_on}"), "0");
}

// Quitting while a secure field has focus must also make the cursor visible again (#{cursor_flag}
// is 1).
TEST_F(Corvane, CtrlCQuitsFromAFocusedFieldWithTheCursorBack) {
  session_->keys({"F1", "Enter"});
  ASSERT_TRUE(session_->waitFor("Retype Password")) << session_->capture();
  session_->keys({"C-c"});
  ASSERT_TRUE(session_->waitFor("RESTORED rc=0")) << session_->capture();
  EXPECT_EQ(session_->query("#{alternate_on}"), "0");
  EXPECT_EQ(session_->query("#{cursor_flag}"), "1");
}

// RESTORED together with rc=139 shows the program put the terminal back and then still died by
// SIGSEGV rather than exiting normally.
TEST_F(Corvane, CrashSignalRestoresTheTerminalBeforeTheProcessEnds) {
  int pid = session_->childPid();
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGSEGV);
  ASSERT_TRUE(session_->waitFor("RESTORED rc=139")) << session_->capture();
  EXPECT_EQ(session_->query("#{alternate_on}"), "0");
}

// Files named on the command line are copied into Documents. The source stays in place and the
// copy has the source's size.
TEST(Handover, FilesNamedAtStartAreCopiedIntoTheDocumentsFolder) {
  if (!std::filesystem::exists(fixture("fkp-tree.kdb"))) GTEST_SKIP() << "fixtures not found";
  Folders folders;
  std::filesystem::copy_file(fixture("fkp-tree.kdb"), folders.root() / "Handed.kdb");
  std::filesystem::copy_file(fixture("fxw-v20000.kdbx"), folders.root() / "Other.kdbx");
  auto source = std::filesystem::file_size(folders.root() / "Handed.kdb");
  TmuxSession session(paneCommand(folders, {(folders.root() / "Handed.kdb").string(), (folders.root() / "Other.kdbx").string()}),
                      kWidth, kHeight);
  ASSERT_TRUE(session.waitFor("Handed")) << session.capture();
  EXPECT_TRUE(session.waitFor("Other")) << session.capture();
  EXPECT_TRUE(std::filesystem::exists(folders.root() / "Handed.kdb")) << "the source stays where it was";
  EXPECT_EQ(std::filesystem::file_size(folders.documents() / "Handed.kdb"), source);
  session.keys({"C-c"});
  ASSERT_TRUE(session.waitFor("RESTORED rc=0")) << session.capture();
}

// With /dev/null as standard input the program refuses to draw, exits with status 2 and says why.
TEST(Program, RefusesToDrawWhenStandardInputIsNoTerminal) {
  RunResult result = runProgram({CORVANE_PROGRAM, "--documents", "/tmp"}, "/dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.output, HasSubstr("standard input is not a terminal"));
}

// --documents with no value is bad usage, giving status 2 and a usage line.
TEST(Program, BadUsageExitsWithStatus2) {
  RunResult result = runProgram({CORVANE_PROGRAM, "--documents"}, "/dev/null");
  EXPECT_EQ(result.status, 2);
  EXPECT_THAT(result.output, HasSubstr("usage: corvane"));
}

}  // namespace
}  // namespace corvane::tui::testing

// The master password prompt on a real (pseudo-)terminal: echo off while it
// is typed, and the terminal as it was afterwards, however the prompt ends.
#include <gtest/gtest.h>

#include <csignal>

#include "ChildProcess.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr const char* kPassword = "Kdb1-Tree!";

std::vector<std::string> lsTree() {
  return {CORVANE_CLI_PATH, "ls", (test::fixturesDir() / "fkp-tree.kdb").string()};
}

TEST(PasswordPrompt, TypedWithoutEchoAndTerminalRestored) {
  CORVANE_REQUIRE_FIXTURES();
  ChildProcess child(lsTree(), ChildProcess::Stdio::Terminal);
  ASSERT_TRUE(child.started());
  ASSERT_NE(child.readUntil("Master password for ", 10s).find("Master password for "), std::string::npos);
  EXPECT_FALSE(child.terminalEchoes());
  child.write(std::string(kPassword) + "\n");
  child.readUntil("Backup/", 20s);
  auto status = child.wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
  EXPECT_NE(child.output().find("Internet/"), std::string::npos) << child.output();
  EXPECT_EQ(child.output().find(kPassword), std::string::npos) << "the password was echoed";
  EXPECT_TRUE(child.terminalEchoes());
}

TEST(PasswordPrompt, SignalsThatEndThePromptRestoreTheTerminal) {
  CORVANE_REQUIRE_FIXTURES();
  struct Case {
    const char* name;
    const char* typed;  // a key the terminal turns into a signal, or
    int sent;           // a signal sent from outside
    int expected;
  } cases[] = {
      {"^C", "\x03", 0, SIGINT},
      {"^\\", "\x1c", 0, SIGQUIT},
      {"SIGTERM", nullptr, SIGTERM, SIGTERM},
      {"SIGHUP", nullptr, SIGHUP, SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess child(lsTree(), ChildProcess::Stdio::Terminal);
    ASSERT_TRUE(child.started());
    child.readUntil("Master password for ", 10s);
    ASSERT_FALSE(child.terminalEchoes());
    child.write("half-typed");
    if (c.typed) child.write(c.typed);
    if (c.sent) ::kill(child.pid(), c.sent);
    auto status = child.wait(10s);
    ASSERT_TRUE(status.has_value()) << "the prompt did not end";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.expected) << "status " << *status;
    EXPECT_TRUE(child.terminalEchoes()) << "echo left off";
  }
}

TEST(PasswordPrompt, SuspendAsksAgain) {
  CORVANE_REQUIRE_FIXTURES();
  ChildProcess child(lsTree(), ChildProcess::Stdio::Terminal);
  ASSERT_TRUE(child.started());
  child.readUntil("Master password for ", 10s);
  // ^Z: the terminal is put back before the stop (a session of its own, as
  // here, is not stopped), then the question comes again with echo off.
  child.write("wrong-half\x1a");
  size_t first = child.output().find("Master password for ");
  auto& output = child.readUntil("\nMaster password for ", 10s);
  ASSERT_NE(output.find("Master password for ", first + 1), std::string::npos) << output;
  EXPECT_FALSE(child.terminalEchoes());
  child.write(std::string(kPassword) + "\n");
  child.readUntil("Backup/", 20s);
  auto status = child.wait(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << child.output();
  EXPECT_TRUE(child.terminalEchoes());
}

TEST(PasswordPrompt, FromAPipeTheFirstLine) {
  CORVANE_REQUIRE_FIXTURES();
  struct Case {
    std::string input;
    int status;
  } cases[] = {
      {std::string(kPassword) + "\r\nsecond line\n", 0},
      {kPassword, 0},  // no line end
      {std::string(kPassword) + "x\n", 1},
      {"", 1},  // no line at all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    auto r = test::runCommand("printf '%s' " + test::shellQuote(c.input) + " | " + test::shellQuote(CORVANE_CLI_PATH) +
                              " ls " + test::shellQuote((test::fixturesDir() / "fkp-tree.kdb").string()) +
                              " 2>/dev/null");
    EXPECT_EQ(r.status, c.status) << r.output;
  }
}

}  // namespace
}  // namespace corvane

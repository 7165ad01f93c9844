#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::tui::testing {

// The output and exit status of a program run to its end.
struct RunResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs the program with the arguments (no shell) and standard input from the
// given file; waits at most `seconds`.
RunResult runProgram(const std::vector<std::string>& argv, const std::string& stdinPath = "/dev/null", double seconds = 10);

// A detached tmux server of its own (private socket, no user configuration)
// with one pane running a program (argv, no shell in between) in a terminal
// of the given size.
// Everything it does is bounded in time; the server is killed when it goes.
class TmuxSession {
 public:
  TmuxSession(const std::vector<std::string>& command, int width, int height);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

  // The visible pane as text; with attributes, SGR escape sequences included.
  std::string capture(bool attributes = false);
  // Polls the pane until the text shows (or is gone); false when time ran out.
  bool waitFor(const std::string& text, double seconds = 10);
  bool waitUntilGone(const std::string& text, double seconds = 10);
  // Polls until the line holding `text` also holds `sequence` (attributes included).
  bool waitForLineWith(const std::string& text, const std::string& sequence, double seconds = 10);
  // Key names as tmux knows them ("Down", "Enter", "Escape", "C-c", "F1").
  void keys(const std::vector<std::string>& names);
  // Text typed literally.
  void type(const std::string& text);
  void resize(int width, int height);
  // A tmux format of the pane ("#{alternate_on}").
  std::string query(const std::string& format);
  // The process running in the pane's shell (the program under test).
  int childPid();

 private:
  RunResult tmux(std::vector<std::string> arguments);

  std::filesystem::path folder_;
  std::string socket_;
};

}  // namespace corvane::tui::testing

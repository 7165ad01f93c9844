/*
 * Test helpers that run external programs under a time limit and drive a private tmux server.
 * runProgram spawns a program without a shell and collects its standard output and error from one
 * pipe until end-of-file or a deadline. It then reaps the program, killing it if it is still
 * running when that deadline passes. TmuxSession keeps its socket in a fresh temporary folder,
 * starts a detached session of the given size, and sends every later command through tmux(), which
 * adds the socket and runs tmux with a 5 second limit. The wait methods re-capture the pane every
 * 20 ms until their condition holds or time runs out; the destructor kills the server and deletes
 * the folder.
 */
#include "TmuxSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace corvane::tui::testing {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

Clock::time_point deadlineAfter(double seconds) {
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

RunResult runProgram(const std::vector<std::string>& argv, const std::string& stdinPath, double seconds) {
  int out[2];
  // Both pipe ends are close-on-exec, so the child keeps only the copies dup2 places on standard
  // output and error; the parent closes its own write end right after spawning, without which read
  // would never see end-of-file.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  RunResult result;
  // A failed start is not thrown: status stays -1 and output names the program.
  if (failed != 0) {
    ::close(out[0]);
    result.output = "cannot start " + argv[0];
    return result;
  }
  auto deadline = deadlineAfter(seconds);
  char buffer[4096];
  while (Clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // Polls in 50 ms slices so the deadline is rechecked while the child is silent; a timeout or
    // error from poll just loops.
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  // One deadline covers both reading and reaping, so when reading used it all up the first check
  // here finds it passed and the child is killed.
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.output += "\n(killed: ran out of time)";
      return result;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  // A death by signal maps to 128 plus the signal number, e.g. 137 after SIGKILL (9).
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TmuxSession::TmuxSession(const std::vector<std::string>& command, int width, int height) {
  char pattern[] = "/tmp/corvane-tui-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  folder_ = pattern;
  socket_ = (folder_ / "tmux.sock").string();
  // "-f /dev/null" keeps any user configuration out and -d returns once the session exists; the
  // command's words follow as the pane's program and its arguments.
  std::vector<std::string> arguments{"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height)};
  arguments.insert(arguments.end(), command.begin(), command.end());
  RunResult started = tmux(arguments);
  if (started.status != 0) throw std::runtime_error("tmux did not start: " + started.output);
}

TmuxSession::~TmuxSession() {
  tmux({"kill-server"});
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

RunResult TmuxSession::tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-S", socket_});
  return runProgram(arguments, "/dev/null", 5);
}

std::string TmuxSession::capture(bool attributes) {
  std::vector<std::string> args{"capture-pane", "-p"};
  if (attributes) args.push_back("-e");
  return tmux(args).output;
}

bool TmuxSession::waitFor(const std::string& text, double seconds) {
  auto deadline = deadlineAfter(seconds);
  do {
    if (capture().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < deadline);
  return false;
}

bool TmuxSession::waitUntilGone(const std::string& text, double seconds) {
  auto deadline = deadlineAfter(seconds);
  do {
    if (capture().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < deadline);
  return false;
}

bool TmuxSession::waitForLineWith(const std::string& text, const std::string& sequence, double seconds) {
  auto deadline = deadlineAfter(seconds);
  do {
    // With -e the capture keeps escape sequences, and the test is made per line, so text and
    // sequence must share one screen row.
    std::istringstream lines(capture(true));
    for (std::string line; std::getline(lines, line);)
      if (line.find(text) != std::string::npos && line.find(sequence) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < deadline);
  return false;
}

void TmuxSession::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args{"send-keys"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

// -l sends the text as characters, so a word such as "Enter" is typed rather than read as a key
// name.
void TmuxSession::type(const std::string& text) { tmux({"send-keys", "-l", text}); }

void TmuxSession::resize(int width, int height) {
  tmux({"resize-window", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::query(const std::string& format) {
  std::string out = tmux({"display-message", "-p", format}).output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

int TmuxSession::childPid() {
  std::string shell = query("#{pane_pid}");
  // The process whose parent is the pane's shell (fourth field of /proc/PID/stat).
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name in stat is parenthesised and may contain blanks or ')', so parsing starts
    // after the last ')': in "42 (a b) S 7 …" the state is S and the parent 7.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    std::string state, parent;
    fields >> state >> parent;
    // Returns the first match in /proc order; entries without a readable stat line are skipped,
    // and 0 means no process has that parent.
    if (parent == shell) return std::stoi(entry.path().filename().string());
  }
  return 0;
}

}  // namespace corvane::tui::testing

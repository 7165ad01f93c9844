#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// Runs a helper program to completion, bounded in time: feeds it `input` on
// standard input and, when asked, collects its standard output. Used for the
// desktop's clipboard programs.
class Subprocess {
 public:
  struct Result {
    int exitStatus = -1;  // -1 when it did not exit normally (killed, timed out)
    std::string output;
  };

  // The program is looked up on PATH unless it contains a slash. Returns
  // nothing when it cannot be started. A program still running after
  // `timeoutSeconds` is killed. Without captureOutput its standard output
  // goes to /dev/null, so a helper that leaves a background process behind
  // does not hold the call up.
  static std::optional<Result> run(const std::vector<std::string>& argv, const std::string& input,
                                   bool captureOutput, double timeoutSeconds);

  // The full path of an executable on PATH, if there is one.
  static std::optional<std::string> findExecutable(const std::string& name);
};

}  // namespace corvane::platform

#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::cli {

// A command's words split into flags ("-R", "--show-password"), options with
// a value ("--keyfile FILE") and positional words.
class Arguments {
 public:
  // Fails (ok() false) on an unknown flag or option, or an option without its value.
  Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags,
            const std::set<std::string>& options);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool has(const std::string& flag) const { return flags_.count(flag) > 0; }
  std::optional<std::string> value(const std::string& option) const;
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  std::set<std::string> flags_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
  std::string error_;
};

}  // namespace corvane::cli

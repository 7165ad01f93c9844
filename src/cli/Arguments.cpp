/*
 * Parses the words left to right in one pass, sorting each into flags, option values or positional
 * words; parsing stops at the first error, which ok() then reports.
 */
#include "cli/Arguments.h"

namespace corvane::cli {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags,
                     const std::set<std::string>& options) {
  bool onlyPositional = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // A lone "-" and every word after "--" are positional; a repeated flag is kept once, and a
    // repeated option keeps its last value.
    if (onlyPositional || w.size() < 2 || w[0] != '-') {
      positional_.push_back(w);
    } else if (w == "--") {
      onlyPositional = true;
    } else if (flags.count(w)) {
      flags_.insert(w);
    } else if (options.count(w)) {
      if (i + 1 >= words.size()) {
        error_ = "option " + w + " needs a value";
        return;
      }
      values_[w] = words[++i];
    } else {
      error_ = "unknown option " + w;
      return;
    }
  }
}

std::optional<std::string> Arguments::value(const std::string& option) const {
  auto it = values_.find(option);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace corvane::cli

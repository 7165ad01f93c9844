#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/OpenDatabase.h"
#include "core/KdbFailures.h"

namespace corvane::cli {

// Common ground of the commands that open a database: the DB argument, the
// --keyfile option, the password, and one line on standard error for a failure.
class DatabaseCommand : public Command {
 public:
  int run(const std::vector<std::string>& args) override;

 protected:
  // Flags and options of the command besides --keyfile.
  virtual std::set<std::string> flags() const { return {}; }
  virtual std::set<std::string> options() const { return {}; }
  // Positional words after DB the command needs (exactly).
  virtual size_t extraPositional() const { return 0; }
  virtual int runOn(OpenDatabase& db, const Arguments& args) = 0;

  // Prints the failure the way the password prompt words it; returns kExitFailure.
  static int reportFailure(const KdbFailure& failure);
  int usageError(const std::string& why) const;
};

}  // namespace corvane::cli

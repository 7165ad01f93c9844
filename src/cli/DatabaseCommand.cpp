#include "cli/DatabaseCommand.h"

#include <sys/stat.h>

#include <cstring>
#include <iostream>

#include "cli/PasswordInput.h"
#include "core/KdbFailures.h"

namespace corvane::cli {

int DatabaseCommand::reportFailure(const KdbFailure& failure) {
  std::cerr << messageForFailure(failure) << " [" << failure.name() << ": " << failure.reason() << "]\n";
  return kExitFailure;
}

int DatabaseCommand::usageError(const std::string& why) const {
  std::cerr << "corvane-cli: " << why << "\nusage: corvane-cli " << usage() << "\n";
  return kExitUsage;
}

int DatabaseCommand::run(const std::vector<std::string>& words) {
  auto allOptions = options();
  allOptions.insert("--keyfile");
  Arguments args(words, flags(), allOptions);
  if (!args.ok()) return usageError(args.error());
  if (args.positional().size() != 1 + extraPositional()) return usageError("wrong number of arguments");

  const std::string& path = args.positional()[0];
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::cerr << "corvane-cli: cannot open " << path << ": " << std::strerror(errno) << "\n";
    return kExitFailure;
  }
  auto password = PasswordInput::read("Master password for " + path + ": ");
  if (!password) {
    std::cerr << "corvane-cli: no master password given\n";
    return kExitFailure;
  }
  std::optional<std::string> keyfile = args.value("--keyfile");
  if (keyfile) {
    if (::stat(keyfile->c_str(), &st) != 0) {
      std::cerr << "corvane-cli: cannot open key file " << *keyfile << ": " << std::strerror(errno) << "\n";
      return kExitFailure;
    }
  } else {
    keyfile = OpenDatabase::defaultKeyfile(path);
  }
  try {
    OpenDatabase db(path, platform::SecretText(*password), keyfile);
    return runOn(db, args);
  } catch (const KdbFailure& e) {
    return reportFailure(e);
  } catch (const std::exception& e) {
    std::cerr << "corvane-cli: internal error: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace corvane::cli

/*
 * Runs the shared front half of every database command. It parses the common and the command's own
 * arguments and decides whether DB names a file of the documents folder or a plain path. It checks
 * that the files exist, reads the master password and, for remote files, the server password,
 * opens the database and hands it to the subclass's runOn. Failures from opening or from runOn
 * become one line on standard error and an exit status.
 */
#include "cli/DatabaseCommand.h"

#include <sys/stat.h>

#include <cstring>
#include <iostream>

#include "cli/DocumentsFolder.h"
#include "cli/PasswordInput.h"
#include "files/FileManager.h"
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
  // The common options and flags are added here, so subclasses list only their own; a subclass
  // that lists one of these names changes nothing, since the set keeps one copy.
  allOptions.insert({"--keyfile", "--documents"});
  auto allFlags = flags();
  allFlags.insert({"--remote", "--cached"});
  Arguments args(words, allFlags, allOptions);
  if (!args.ok()) return usageError(args.error());
  if (args.positional().size() != 1 + extraPositional()) return usageError("wrong number of arguments");
  if (args.has("--cached") && !args.has("--remote")) return usageError("--cached belongs to --remote");

  const std::string& path = args.positional()[0];
  const std::optional<std::string> documents = args.value("--documents");
  const bool remote = args.has("--remote");
  const bool inDocuments =
      remote || DocumentsFolder::namesDocument(path, documents.value_or(FileManager::defaultDataDir()));
  struct stat st {};
  if (!inDocuments && ::stat(path.c_str(), &st) != 0) {
    std::cerr << "corvane-cli: cannot open " << path << ": " << std::strerror(errno) << "\n";
    return kExitFailure;
  }
  std::optional<std::string> keyfile = args.value("--keyfile");
  if (keyfile && ::stat(keyfile->c_str(), &st) != 0) {
    std::cerr << "corvane-cli: cannot open key file " << *keyfile << ": " << std::strerror(errno) << "\n";
    return kExitFailure;
  }
  try {
    std::unique_ptr<DocumentsFolder> folder;
    std::optional<RemoteCredentials> credentials;
    if (inDocuments) folder = std::make_unique<DocumentsFolder>(documents);
    if (remote) {
      if (!folder->manager().getURLForRemoteFile(path)) {
        std::cerr << "corvane-cli: no remote file named " << path << " (see corvane-cli remote ls)\n";
        return kExitFailure;
      }
      RemoteAccount account = folder->manager().getRemoteAccount(path);
      // The server password is left empty here and is filled from a second prompt only when the
      // account has a user name.
      credentials = RemoteCredentials{account.username, {}, account.domain};
    }
    auto password = PasswordInput::read("Master password for " + path + ": ");
    if (!password) {
      std::cerr << "corvane-cli: no master password given\n";
      return kExitFailure;
    }
    if (credentials && !credentials->username.empty()) {
      auto server = PasswordInput::read("Server password for " + credentials->username + ": ");
      if (server) credentials->password = std::move(*server);
    }
    std::unique_ptr<OpenDatabase> db =
        folder ? std::make_unique<OpenDatabase>(std::move(folder), path, *password, keyfile, credentials,
                                                args.has("--cached"))
               : std::make_unique<OpenDatabase>(path, *password, keyfile ? keyfile : OpenDatabase::defaultKeyfile(path));
    // Saves use the composite key the reader keeps; the password itself is not needed any more.
    password.reset();
    return runOn(*db, args);
  } catch (const KdbFailure& e) {
    return reportFailure(e);
  } catch (const std::exception& e) {
    std::cerr << "corvane-cli: internal error: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace corvane::cli

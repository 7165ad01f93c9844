/*
 * Maintains the documents folder's table of remote files through its file manager. add records a
 * name, a URL and an optional account, rm deletes a named entry, and ls prints each entry as
 * tab-separated name and URL plus any non-empty user and domain. Every argument check finishes
 * before the folder is opened.
 */
#include "cli/RemoteCommand.h"

#include <iostream>

#include "cli/Arguments.h"
#include "cli/DocumentsFolder.h"
#include "core/KdbFailures.h"
#include "files/FileManager.h"

namespace corvane::cli {

int RemoteCommand::run(const std::vector<std::string>& words) {
  Arguments args(words, {}, {"--documents", "--user", "--domain"});
  // words_ holds the positional arguments; the first word is the verb.
  const auto& words_ = args.positional();
  auto usageError = [this](const std::string& why) {
    std::cerr << "corvane-cli: " << why << "\nusage: corvane-cli " << usage() << "\n";
    return kExitUsage;
  };
  if (!args.ok()) return usageError(args.error());
  if (words_.empty()) return usageError("remote needs add, ls or rm");
  const std::string& verb = words_[0];
  // Counts as set when either option is given at all, even with an empty value.
  bool account = args.value("--user") || args.value("--domain");
  if (verb == "add" && words_.size() != 3) return usageError("remote add needs NAME and URL");
  if (verb == "rm" && words_.size() != 2) return usageError("remote rm needs NAME");
  if (verb == "ls" && words_.size() != 1) return usageError("remote ls takes no argument");
  // The count checks above only catch known verbs; any other word is rejected here.
  if (verb != "add" && verb != "rm" && verb != "ls") return usageError("unknown remote command " + verb);
  if (verb != "add" && account) return usageError("--user and --domain belong to remote add");

  try {
    DocumentsFolder folder(args.value("--documents"));
    FileManager& manager = folder.manager();
    if (verb == "add") {
      manager.addRemoteFile(words_[1], words_[2],
                            RemoteAccount{args.value("--user").value_or(""), args.value("--domain").value_or("")});
    } else if (verb == "rm") {
      // Looking up the URL first lets a name that is not in the table fail with its own message.
      if (!manager.getURLForRemoteFile(words_[1])) {
        std::cerr << "corvane-cli: no remote file named " << words_[1] << "\n";
        return kExitFailure;
      }
      manager.deleteRemoteFile(words_[1]);
    } else {
      std::vector<std::string> names;
      manager.getRemoteFiles(names);
      for (const auto& name : names) {
        RemoteAccount who = manager.getRemoteAccount(name);
        // Each name comes from getRemoteFiles, so its URL is read without a check.
        std::cout << name << '\t' << *manager.getURLForRemoteFile(name);
        if (!who.username.empty()) std::cout << "\tuser=" << who.username;
        if (!who.domain.empty()) std::cout << "\tdomain=" << who.domain;
        std::cout << '\n';
      }
    }
  } catch (const KdbFailure& e) {
    std::cerr << "corvane-cli: " << e.name() << ": " << e.reason() << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace corvane::cli

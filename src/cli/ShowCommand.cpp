/*
 * Prints one entry of an opened database, found by its slash-joined path, as labelled lines on
 * standard output. The password line appears only with --show-password. The exit status tells
 * whether the entry was found and the output was written.
 */
#include "cli/ShowCommand.h"

#include <iostream>

#include "cli/TreeText.h"

namespace corvane::cli {

int ShowCommand::runOn(OpenDatabase& db, const Arguments& args) {
  // The second positional argument is the entry path; the first names the database.
  const std::string& path = args.positional()[1];
  const KdbEntry* entry = findEntry(*db.tree().getRoot(), path);
  if (!entry) {
    std::cerr << "corvane-cli: no entry " << path << "\n";
    return kExitFailure;
  }
  std::cout << "Title: " << displayName(entry->getEntryName()) << "\n"
            << "UserName: " << displayName(entry->getUserName()) << "\n";
  if (args.has("--show-password")) std::cout << "Password: " << entry->getPassword().view() << "\n";
  std::cout << "URL: " << displayName(entry->getURL()) << "\n"
            << "Notes: " << displayName(entry->getComments()) << "\n"
            << "Created: " << isoDate(entry->getCreationDate()) << "\n"
            << "Modified: " << isoDate(entry->getModificationDate()) << "\n"
            << "Accessed: " << isoDate(entry->getLastAccessDate()) << "\n"
            << "Expires: " << (entry->getExpiryDate() ? isoDate(*entry->getExpiryDate()) : "never") << "\n";
  // A failed write, such as to a closed pipe, gives a failure status even though the entry was
  // found.
  return std::cout.good() ? kExitOk : kExitFailure;
}

}  // namespace corvane::cli

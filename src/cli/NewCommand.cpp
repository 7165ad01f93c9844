/*
 * Creates a new, empty database file and never replaces an existing one. Without --documents it
 * builds an empty tree of the chosen format and persists it with that format's writer and a
 * composite key made from the password and key file. With --documents it hands the bare name to
 * the folder's file manager instead. Both paths read the new password twice on a terminal, draw a
 * progress bar during key derivation, and turn a KdbFailure into the exit status that
 * reportFailure returns.
 */
#include "cli/NewCommand.h"

#include <sys/stat.h>

#include <iostream>

#include "cli/Arguments.h"
#include "cli/DatabaseCommand.h"
#include "cli/DocumentsFolder.h"
#include "files/FileManager.h"
#include "files/FileNameValidator.h"
#include "platform/FileSystem.h"
#include "cli/OpenDatabase.h"
#include "cli/PasswordInput.h"
#include "cli/ProgressBar.h"
#include "core/KdbFailures.h"
#include "platform/SecretText.h"

namespace corvane::cli {
namespace {

// A public using-declaration makes DatabaseCommand::reportFailure reachable here, so this command,
// which is not a DatabaseCommand, reports failures the same way.
class Failure : public DatabaseCommand {
 public:
  using DatabaseCommand::reportFailure;
};

}  // namespace

// In a documents folder the file manager creates the file: the name is
// checked and the catalogue learns of the file.
int NewCommand::createInDocuments(const std::string& documents, const std::string& name, const Arguments& args) {
  try {
    DocumentsFolder folder(documents);
    FileNameValidator::validate(name);
    // The existence check comes before the password prompt, so no password is asked for when the
    // name is already taken.
    if (platform::FileSystem::fileExistsAtPath(folder.manager().dataDir() + "/" + name)) {
      std::cerr << "corvane-cli: " << name << " exists already; not replacing it\n";
      return kExitFailure;
    }
    auto password = PasswordInput::readNew("New master password: ", "Repeat the master password: ");
    if (!password) {
      std::cerr << "corvane-cli: the passwords were not given or do not match\n";
      return kExitFailure;
    }
    ProgressBar bar;
    folder.manager().setProgressReport([&bar](const std::string& f) { bar.report(f); });
    if (args.has(kKdbx4Flag)) {
      folder.manager().newKdbx4File(name, *password, args.value("--keyfile"));
    } else if (args.has(kKdbxFlag)) {
      folder.manager().newKdbxFile(name, *password, args.value("--keyfile"));
    } else {
      folder.manager().newKdb3File(name, *password, args.value("--keyfile"));
    }
  } catch (const KdbFailure& e) {
    return Failure::reportFailure(e);
  }
  return kExitOk;
}

int NewCommand::run(const std::vector<std::string>& words) {
  Arguments args(words, {kKdbxFlag, kKdbx4Flag}, {"--keyfile", "--documents"});
  // Usage errors end with kExitUsage before any prompt; the message names the first problem in the
  // order these conditions are tested.
  if (!args.ok() || args.positional().size() != 1 || (args.has(kKdbxFlag) && args.has(kKdbx4Flag))) {
    std::cerr << "corvane-cli: "
              << (!args.ok()                         ? args.error()
                  : args.positional().size() != 1 ? "wrong number of arguments"
                                                   : "--kdbx and --kdbx4 exclude each other")
              << "\n"
              << "usage: corvane-cli " << usage() << "\n";
    return kExitUsage;
  }
  const std::string& path = args.positional()[0];
  if (auto documents = args.value("--documents")) {
    return createInDocuments(*documents, path, args);
  }
  struct stat st {};
  // Any successful stat counts as existing, whether the path is a file, a folder or another kind
  // of entry.
  if (::stat(path.c_str(), &st) == 0) {
    std::cerr << "corvane-cli: " << path << " exists already; not replacing it\n";
    return kExitFailure;
  }
  auto password = PasswordInput::readNew("New master password: ", "Repeat the master password: ");
  if (!password) {
    std::cerr << "corvane-cli: the passwords were not given or do not match\n";
    return kExitFailure;
  }
  // Without --keyfile, the key file is the database path with ".key" appended, for example
  // "vault.kdb.key" for "vault.kdb".
  std::string keyfile = args.value("--keyfile").value_or(OpenDatabase::defaultKeyfile(path));
  try {
    ProgressBar bar;
    // When neither flag is given, KDB 1.x is chosen.
    KdbFormat format = args.has(kKdbx4Flag) ? KdbFormat::Kdbx4 : args.has(kKdbxFlag) ? KdbFormat::Kdbx3 : KdbFormat::Kdb1;
    std::unique_ptr<KdbTree> tree = newKdbTree(format);
    CompositeKey key = CompositeKey::make(format, *password, keyfile);
    auto writer = newKdbWriter(format);
    writer->setProgressReport([&bar](const std::string& f) { bar.report(f); });
    writer->persist(*tree, path, key);
  } catch (const KdbFailure& e) {
    return Failure::reportFailure(e);
  }
  return kExitOk;
}

}  // namespace corvane::cli

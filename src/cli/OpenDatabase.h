#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/KdbReader.h"
#include "core/stream/WrapperNSData.h"
#include "files/RemoteCredentials.h"
#include "platform/SecretText.h"

namespace corvane::cli {

class DocumentsFolder;

// A database opened the way the file manager opens one: the file mapped into
// memory, the reader chosen by its signature, the key file beside it.
class OpenDatabase {
 public:
  // The key file the file manager pairs with a database: its path with ".key" appended.
  static std::string defaultKeyfile(const std::string& path) { return path + ".key"; }

  // Raises KdbFailure for every failure of the format readers.
  OpenDatabase(const std::string& path, const platform::SecretText& password,
               const std::optional<std::string>& keyfile);
  // A file of a documents folder (or, with remote credentials, a remote file
  // of its table) opened through the folder's file manager, so that saves go
  // through it and count in its catalogue. keyfile: absent for the one beside
  // the database.
  OpenDatabase(std::unique_ptr<DocumentsFolder> folder, const std::string& name, const platform::SecretText& password,
               const std::optional<std::string>& keyfile, const std::optional<RemoteCredentials>& remote,
               bool useCached);
  ~OpenDatabase();

  KdbTree& tree() const { return *reader().getKdbTree(); }
  KdbReader& reader() const;
  // "kdb1", "kdbx" (KDBX 3.x) or "kdbx4".
  std::string format() const;
  // Saves back with the database's own writer (atomically), with the same
  // composite key. Through the file manager the save is verified and a file
  // changed on disk meanwhile is left alone (the save goes beside it, with a
  // line on standard error).
  void save();

 private:
  std::string path_;
  std::unique_ptr<WrapperNSData> data_;
  std::unique_ptr<KdbReader> reader_;
  std::unique_ptr<DocumentsFolder> folder_;
};

}  // namespace corvane::cli

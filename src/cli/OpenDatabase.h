#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/KdbReader.h"
#include "core/WrapperNSData.h"
#include "platform/SecretText.h"

namespace corvane::cli {

// A database opened the way the file manager opens one: the file mapped into
// memory, the reader chosen by its signature, the key file beside it.
class OpenDatabase {
 public:
  // The key file the file manager pairs with a database: its path with ".key" appended.
  static std::string defaultKeyfile(const std::string& path) { return path + ".key"; }

  // Raises KdbFailure for every failure of the format readers.
  OpenDatabase(const std::string& path, const platform::SecretText& password,
               const std::optional<std::string>& keyfile);
  ~OpenDatabase();

  KdbTree& tree() const { return *reader_->getKdbTree(); }
  KdbReader& reader() const { return *reader_; }
  // "kdb1" or "kdbx".
  std::string format() const;
  // Saves back with the database's own writer (atomically), with the same
  // composite key.
  void save();

 private:
  std::string path_;
  std::unique_ptr<WrapperNSData> data_;
  std::unique_ptr<KdbReader> reader_;
};

}  // namespace corvane::cli

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/KFile.h"

namespace corvane {
namespace platform {
class UserDefaults;
}

// The file catalogue: the records of the database files this system knows,
// in insertion order (never sorted), kept as a whole in the settings store
// under "kfiles" as an array of dictionaries (KFile's stored form). The
// in-memory list is the truth while the program runs; the store holds the
// state as of the last save(). Names are unique: records are only created
// through objectForKey().
//
// Not locked: used on the main thread only (the file manager does its
// catalogue steps there, also for saves that ran in the background).
class KFileList {
 public:
  using Records = std::vector<std::shared_ptr<KFile>>;

  static constexpr char kKFilesKey[] = "kfiles";

  // Reads the catalogue from the store. A missing value, or one that is not an
  // array, starts an empty catalogue; elements that are not records are
  // skipped, as are later duplicates of a name. The store must outlive the list.
  explicit KFileList(platform::UserDefaults& store);
  KFileList(const KFileList&) = delete;
  KFileList& operator=(const KFileList&) = delete;

  // The list itself; callers enumerate it and may remove records from it.
  const Records& KFiles() const { return files_; }
  Records& KFiles() { return files_; }
  void setKFiles(Records files) { files_ = std::move(files); }

  // The first record whose filename equals `name` exactly (case-sensitive).
  // When there is none: with createIfNotExist a new record (wasNeverSaved
  // true) is appended and returned, otherwise null. Does not save.
  std::shared_ptr<KFile> objectForKey(const std::string& name, bool createIfNotExist);
  // Removes the record of that name, if any. Does not save.
  void removeKey(const std::string& name);
  // Writes the whole list to the store and the store through to disk; every
  // record is then marked saved. Returns whether the store reached the disk.
  bool save();

 private:
  platform::UserDefaults& store_;
  Records files_;
};

}  // namespace corvane

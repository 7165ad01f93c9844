#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/PropertyListValue.h"

namespace corvane {

// One record of the file catalogue: a database file in the documents folder,
// keyed by its bare name, with its Dropbox bookkeeping. A plain record shared
// (std::shared_ptr) between the catalogue and the screens that list it, so a
// change made through either is seen by both. Used on the main thread only.
struct KFile {
  // Bare name inside the documents folder, with extension; the record's key.
  std::string filename;
  // The file's path in Dropbox ("dropbox_folder" joined with the name); absent until known.
  std::optional<std::string> remoteFilename;
  // The Dropbox revision the local copy corresponds to, plus one per local save; 0: never synchronised.
  int64_t version = 0;
  // The Dropbox revision both sides last agreed on (the local copy equalled
  // the server's); absent when they never did. version - baseRevision is the
  // number of local saves since. A catalogue written before this key existed
  // reads it as version for a synchronised record.
  std::optional<int64_t> baseRevision;
  // The file belongs to the synchronised Dropbox folder.
  bool isDropbox = false;
  // A tombstone: the user deleted the file and it is never listed again.
  bool isDeleted = false;
  // The local copy is known to equal the server's.
  bool isSynchronized = false;
  // Created in memory in this run and not yet written to the store; never stored.
  bool wasNeverSaved = true;

  // Compares the file names without regard to letter case (ASCII letters):
  // negative, zero or positive like strcmp. The visible list is sorted by it.
  int caseInsensitiveCompare(const KFile& other) const;

  // The stored form: a dictionary with the keys below. Encoding marks the
  // record as saved (wasNeverSaved false).
  platform::PropertyListValue encode();
  // Reads a stored record; logs "file: %@ version: %lld isDropbox: %d" and
  // "      remote: %@ isDeleted: %d". Absent when the value is not a
  // dictionary with a text "filename". Booleans may be stored as booleans or
  // integers (non-zero is true); a missing field keeps its initial value.
  static std::optional<KFile> decode(const platform::PropertyListValue& value);

  static constexpr char kFilenameKey[] = "filename";
  static constexpr char kRemoteFilenameKey[] = "remoteFilename";
  static constexpr char kVersionKey[] = "version";
  static constexpr char kIsDropboxKey[] = "isDropbox";
  static constexpr char kIsDeletedKey[] = "isDeleted";
  static constexpr char kIsSynchronizedKey[] = "isSynchronized";
  static constexpr char kBaseRevisionKey[] = "baseRevision";
};

}  // namespace corvane

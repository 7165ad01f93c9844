#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/FileDescriptor.h"

namespace corvane {

// A new file beside a target, which either replaces the target whole or goes
// away: created 0600 with a hidden name ".TARGET.tmp-XXXXXX" in the target's
// folder (so the final rename never crosses file systems), written, flushed,
// then renamed over the target with the folder flushed after it. Removed when
// the object goes away without commit(). A process killed in between leaves
// the hidden file behind; removeStale() clears those of a target.
class ReplacementFile {
 public:
  // Raises "IOError"/"WriteFile" when the file cannot be created.
  explicit ReplacementFile(const std::string& target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }

  // Each raises "IOError"/"WriteFile" on failure (a full disk, a size limit).
  void write(std::span<const uint8_t> bytes);
  // Copies the file at `source` (read with its own descriptor).
  void copyFrom(const std::string& source);
  // Gives the file these permission bits (the file it replaces keeps its own).
  void setMode(unsigned mode);
  // Flushes the content to disk and closes the file.
  void finish();

  // Renames the finished file over the target and flushes the folder.
  // Raises "IOError"/"MoveFile". With noReplace, an existing target is not
  // replaced ("IOError"/"FileExists").
  void commit(bool noReplace = false);

  // Removes left-over temporary files of the target (of an interrupted save).
  static void removeStale(const std::string& target);

 private:
  std::string target_;
  std::string path_;
  platform::FileDescriptor fd_;
  bool committed_ = false;
};

// Flushes a folder's entries to disk (after a rename or unlink in it).
void syncFolderOf(const std::string& path);
// Renames without replacing: "IOError"/"FileExists" when `to` exists,
// "IOError"/"MoveFile" for other failures.
void renameNoReplace(const std::string& from, const std::string& to);

}  // namespace corvane

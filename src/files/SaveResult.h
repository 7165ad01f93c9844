#pragma once

#include <string>

namespace corvane {

// What a save of the open database did.
struct SaveResult {
  enum class Outcome {
    // The database had no unsaved changes; nothing was written.
    NothingToSave,
    // The database replaced its file.
    Saved,
    // The file changed on disk since it was opened (another program or a sync
    // tool wrote it): the database went to a new sibling file instead, and the
    // changed file was left alone. The open database is now the sibling.
    SavedToConflictCopy,
  };
  Outcome outcome = Outcome::NothingToSave;
  // The bare name of the file the database was written to (for a conflict: the sibling).
  std::string savedFilename;
  // For a conflict: the bare name of the file that changed on disk and was left alone.
  std::string changedFilename;
};

}  // namespace corvane

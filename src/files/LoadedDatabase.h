#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/KdbReader.h"
#include "files/FileSnapshot.h"

namespace corvane {

// A database loaded on a background thread and not yet made the file
// manager's open database (FileManager::adopt does that on the main thread).
struct LoadedDatabase {
  std::string filename;                 // bare name in the documents folder
  std::optional<std::string> keyFile;   // the key file given to the reader
  std::unique_ptr<KdbReader> reader;    // holds the tree
  std::optional<FileSnapshot> snapshot; // of the local file (absent for remote copies)
  bool editable = true;                 // false for a copy fetched from a URL
};

}  // namespace corvane

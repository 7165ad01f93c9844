#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileAttributes.h"

namespace corvane::platform {

// The file operations the file manager, the transfer server and the Dropbox
// client need. Failures are reported by the return value, never thrown, and
// leave a line in the log only where the caller could not otherwise tell why.
class FileSystem {
 public:
  static bool fileExistsAtPath(const std::string& path);
  static bool isDirectory(const std::string& path);

  // Creates the folder (and, when asked, its missing parents) with mode 0700.
  // An existing folder is success.
  static bool createDirectory(const std::string& path, bool withIntermediateDirectories);
  // Removes a file, or a folder with everything in it. A missing item is failure.
  static bool removeItem(const std::string& path);
  // Moves a file or folder; fails when something exists at the destination.
  // Works across file systems by copying and then removing the source.
  static bool moveItem(const std::string& from, const std::string& to);
  // Moves a file over whatever is at the destination (atomically on one file
  // system; across file systems through a temporary copy beside the
  // destination, renamed over it, so the destination is never half-written).
  static bool replaceFile(const std::string& from, const std::string& to);
  // Copies a file; fails when something exists at the destination.
  static bool copyItem(const std::string& from, const std::string& to);

  // The names in a folder in the order the file system lists them, hidden
  // names included, without "." and "..". Absent when the folder cannot be read.
  static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path);
  static std::optional<FileAttributes> attributesOfItem(const std::string& path);

  // The whole file; absent when it cannot be read.
  static std::optional<std::vector<uint8_t>> contentsAtPath(const std::string& path);
};

}  // namespace corvane::platform

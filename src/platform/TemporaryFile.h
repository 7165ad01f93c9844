#pragma once

#include <optional>
#include <string>

#include "platform/FileDescriptor.h"

namespace corvane::platform {

// A file of a fresh, unpredictable name made with mkostemp (mode 0600,
// close-on-exec) in a given folder. Removed when the owner goes away unless
// it was kept.
class TemporaryFile {
 public:
  // "<folder>/<prefix>XXXXXX"; nothing when the file cannot be made.
  static std::optional<TemporaryFile> create(const std::string& folder, const std::string& prefix);
  // In the folder of `path` (beside the file it will replace), named after it.
  static std::optional<TemporaryFile> createBeside(const std::string& path);

  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const std::string& path() const { return path_; }
  // The descriptor mkostemp opened, for writing; gone after closeDescriptor().
  int descriptor() const { return fd_.get(); }
  FileDescriptor takeDescriptor() { return std::move(fd_); }
  void closeDescriptor() { fd_.reset(); }
  // The file stays where it is; the owner no longer removes it.
  std::string keep();
  // Removes the file now.
  void remove();

 private:
  TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  FileDescriptor fd_;
};

}  // namespace corvane::platform

#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/TemporaryFile.h"

namespace corvane {

// Where a download goes while it arrives. The bytes go to a temporary file:
// the one the owner named (to resume it later), or else a fresh one made
// with mkostemp (mode 0600) beside the destination. Only a download that
// arrived whole replaces the destination, inflated when it came
// gzip-encoded; a failed or cancelled one leaves the destination as it was
// and removes the temporary file, unless it is kept to be resumed.
class DownloadFile {
 public:
  DownloadFile(std::string destinationPath, std::optional<std::string> temporaryPath, bool allowResume);
  ~DownloadFile();
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  const std::string& destinationPath() const { return destinationPath_; }
  // The temporary file of the current (or last) attempt.
  const std::optional<std::string>& temporaryPath() const { return temporaryPath_; }

  // The size of what an earlier attempt left in the named temporary file,
  // which the next attempt appends to; 0 when there is nothing to resume.
  // An error when the file is there but cannot be examined.
  std::optional<uint64_t> resumableSize(std::optional<platform::Error>& error) const;
  // Appends bytes, opening the file on the first call (appending when
  // resuming, else from empty). An error when the file cannot be written.
  std::optional<platform::Error> write(const uint8_t* bytes, size_t length, bool resuming);
  // Replaces the destination with the whole download; the temporary file is
  // gone afterwards, whatever the outcome.
  std::optional<platform::Error> finish(bool gzipEncoded);
  // Ends an attempt that will not complete: the file is closed and removed
  // unless it is kept for a resume.
  void abandon();

 private:
  void close() { file_.reset(); }
  void removeTemporaryFile();

  std::string destinationPath_;
  const bool namedByOwner_;
  const bool allowResume_;
  std::optional<std::string> temporaryPath_;
  std::optional<platform::TemporaryFile> fresh_;  // a file made here, removed unless finished
  platform::FileDescriptor file_;
};

}  // namespace corvane

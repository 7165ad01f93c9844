#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileDescriptor.h"

namespace corvane {

// Receives one file posted by the listing page's form (a multipart/form-data
// body) into a folder, chunk by chunk. The first chunk must hold the boundary
// line and the first part's header lines; everything after the blank line
// goes to a hidden temporary file in the folder. complete() cuts off what
// follows the file's data (the closing delimiter and any later part) and only
// then moves the file over the one of the same name, so a transfer that
// breaks off leaves the old file untouched and no temporary file behind.
class MultipartUpload {
 public:
  explicit MultipartUpload(std::string folderPath);
  // Removes the temporary file of an unfinished upload.
  ~MultipartUpload();
  MultipartUpload(const MultipartUpload&) = delete;
  MultipartUpload& operator=(const MultipartUpload&) = delete;

  void processPostDataChunk(std::span<const uint8_t> chunk);
  // Ends the upload: the name the file was stored under, or none when nothing
  // was stored (no file chosen, a refused name, malformed headers, a write failure).
  std::optional<std::string> complete();

  // The boundary line and the first part's header lines, without CR LF.
  const std::vector<std::vector<uint8_t>>& headerLines() const { return multipartData_; }

  // The file name of a Content-Disposition line: the filename parameter cut
  // to its last path element ("C:\a\b.kdb" and "a/b.kdb" give "b.kdb"); empty
  // when the line has none.
  static std::string fileNameFromContentDisposition(std::string_view line);
  // Whether a stored name is acceptable: not empty, not hidden (the program
  // keeps its own files under names beginning with "."), no NUL.
  static bool isAcceptableFileName(std::string_view name);
  // The start of the last occurrence of `pattern` in the file whose start is
  // at most maxStart, read backwards in blocks.
  static std::optional<uint64_t> findLastOccurrence(int fd, std::span<const uint8_t> pattern, uint64_t maxStart);

 private:
  void headersEnded(std::span<const uint8_t> rest);
  void fail();

  std::string folderPath_;
  int32_t dataStartIndex_ = 0;
  std::vector<std::vector<uint8_t>> multipartData_;
  bool postHeaderOK_ = false;
  bool sawFirstChunk_ = false;
  bool failed_ = false;
  std::string fileName_;
  std::string temporaryPath_;
  platform::FileDescriptor file_;
};

}  // namespace corvane

#pragma once

#include <string>

#include "platform/FileDescriptor.h"
#include "webserver/HTTPResponse.h"

namespace corvane {

// A response body read from a file. The file is opened at creation; a file
// that cannot be opened (or is not a regular file) has content length 0, which
// the connection answers with 404.
class HTTPFileResponse : public HTTPResponse {
 public:
  explicit HTTPFileResponse(std::string filePath);

  const std::string& filePath() const { return filePath_; }

  // The size of the open file, asked of the file system at each call.
  uint64_t contentLength() const override;
  uint64_t offset() const override { return offset_; }
  void setOffset(uint64_t offset) override { offset_ = offset; }
  std::vector<uint8_t> readDataOfLength(uint32_t length) override;
  int fileDescriptor() const override { return fileHandle_.get(); }

 private:
  std::string filePath_;
  platform::FileDescriptor fileHandle_;
  uint64_t offset_ = 0;
};

}  // namespace corvane

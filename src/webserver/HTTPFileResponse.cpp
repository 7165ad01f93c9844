/*
 * Reads a response body from a file opened once at construction. Reads always start at the tracked
 * offset, not the descriptor's own position.
 */
#include "webserver/HTTPFileResponse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvane {

HTTPFileResponse::HTTPFileResponse(std::string filePath) : filePath_(std::move(filePath)) {
  fileHandle_.reset(::open(filePath_.c_str(), O_RDONLY | O_CLOEXEC));
}

uint64_t HTTPFileResponse::contentLength() const {
  struct stat st {};
  // No open handle, a failed fstat or anything other than a regular file reports 0.
  if (!fileHandle_ || ::fstat(fileHandle_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

std::vector<uint8_t> HTTPFileResponse::readDataOfLength(uint32_t length) {
  std::vector<uint8_t> chunk(length);
  size_t filled = 0;
  while (fileHandle_ && filled < chunk.size()) {
    // pread takes an explicit position, so the descriptor's seek position is never moved. The loop
    // keeps filling after short reads until the chunk is full or a read returns end of file or an
    // error; EINTR is retried.
    ssize_t n = ::pread(fileHandle_.get(), chunk.data() + filled, chunk.size() - filled,
                        static_cast<off_t>(offset_ + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<size_t>(n);
  }
  // For example, a 100-byte file at offset 90 asked for 32 bytes returns 10 bytes and leaves the
  // offset at 100.
  chunk.resize(filled);
  offset_ += filled;
  return chunk;
}

}  // namespace corvane

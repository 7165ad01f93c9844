/*
 * Streams a download into a temporary file and installs it over the destination only when it is
 * complete. resumableSize reports how many bytes an owner-named temporary file already holds.
 * write opens that file, or creates a fresh one beside the destination, on its first call, and
 * then loops until every byte is out. finish closes the file, inflates it into a second temporary
 * file when asked, and replaces the destination with the result. abandon closes the file and
 * deletes it unless it can be resumed. The descriptor file_ and temporaryPath_ are the state these
 * calls share.
 */
#include "http/DownloadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "http/GzipCodec.h"
#include "http/HttpErrors.h"
#include "platform/FileSystem.h"

namespace corvane {

using platform::Error;

namespace {

// Every file failure of this class uses this one code and attribute text with the path, whether
// stat, open, write or close failed.
Error fileError(const std::string& path) {
  return makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, path.c_str()));
}

}  // namespace

DownloadFile::DownloadFile(std::string destinationPath, std::optional<std::string> temporaryPath, bool allowResume)
    : destinationPath_(std::move(destinationPath)),
      namedByOwner_(temporaryPath.has_value()),
      allowResume_(allowResume),
      temporaryPath_(std::move(temporaryPath)) {}

DownloadFile::~DownloadFile() { close(); }

std::optional<uint64_t> DownloadFile::resumableSize(std::optional<Error>& error) const {
  // Without resume, or with a file made here whose path exists only after write creates it, there
  // is nothing to resume, so the answer is 0.
  if (!allowResume_ || !namedByOwner_) return 0;
  struct stat st{};
  if (::stat(temporaryPath_->c_str(), &st) != 0) {
    // A missing file is not an error: no earlier attempt left bytes, so the download starts at 0.
    if (errno == ENOENT) return 0;
    error = fileError(*temporaryPath_);
    return std::nullopt;
  }
  // A leftover file of 5000 bytes gives 5000, and write with resuming true then appends after
  // those bytes.
  return static_cast<uint64_t>(st.st_size);
}

std::optional<Error> DownloadFile::write(const uint8_t* bytes, size_t length, bool resuming) {
  if (!file_) {
    int fd = -1;
    if (namedByOwner_) {
      // O_APPEND keeps an earlier attempt's bytes when resuming, and O_TRUNC drops them otherwise;
      // mode 0600 matches the files made with createBeside.
      int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (resuming ? O_APPEND : O_TRUNC);
      fd = ::open(temporaryPath_->c_str(), flags, 0600);
    } else {
      fresh_ = platform::TemporaryFile::createBeside(destinationPath_);
      if (fresh_) {
        temporaryPath_ = fresh_->path();
        // The descriptor is taken out of fresh_, so file_ alone closes it, while fresh_ still
        // decides whether the file is deleted.
        fd = fresh_->takeDescriptor().release();
      }
    }
    // If createBeside failed, temporaryPath_ is still empty, so the error names the destination
    // instead.
    if (fd < 0) return fileError(temporaryPath_.value_or(destinationPath_));
    file_.reset(fd);
  }
  while (length > 0) {
    ssize_t written = ::write(file_.get(), bytes, length);
    // An interrupted write is retried, and a short write advances and loops: 10000 bytes written
    // as 8192 and then 1808 take two passes.
    if (written < 0 && errno == EINTR) continue;
    // A write of zero with bytes left counts as a failure, which also keeps the loop from
    // spinning.
    if (written <= 0) return fileError(*temporaryPath_);
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return std::nullopt;
}

std::optional<Error> DownloadFile::finish(bool gzipEncoded) {
  // An empty body still replaces the destination.
  if (!file_) {
    // Writing zero bytes only opens and truncates the file, so file_ is valid for the close below.
    if (auto error = write(nullptr, 0, false)) return error;
  }
  // A failed close fails the download instead of installing the file, since close is the last
  // point where a write error can surface.
  bool flushed = ::close(file_.release()) == 0;
  const std::string temporary = *temporaryPath_;
  std::optional<Error> failure;
  if (!flushed) {
    failure = fileError(temporary);
  } else if (gzipEncoded) {
    auto inflated = platform::TemporaryFile::createBeside(destinationPath_);
    // The -1 of a failed temporary file is reported with the same decompression text as a zlib
    // status.
    int code = inflated ? GzipCodec::uncompressZippedDataFromFile(temporary, inflated->path()) : -1;
    if (code != 0) {
      failure = makeHttpError(kFileManagementError,
                              formatHttpText(kDecompressionFormat, temporary.c_str(), static_cast<short>(code)));
    } else if (!platform::FileSystem::replaceFile(inflated->path(), destinationPath_)) {
      failure = makeHttpError(kFileManagementError,
                              formatHttpText(kFailedToMoveFormat, inflated->path().c_str(), destinationPath_.c_str()));
    } else {
      // The inflated file is kept only once it has become the destination; otherwise its
      // destructor at the end of this block deletes the partial output.
      inflated->keep();
    }
  } else if (!platform::FileSystem::replaceFile(temporary, destinationPath_)) {
    failure = makeHttpError(kFileManagementError,
                            formatHttpText(kFailedToMoveFormat, temporary.c_str(), destinationPath_.c_str()));
  } else if (fresh_) {
    fresh_->keep();  // it is the destination now
  }
  // This runs on success and on failure alike, so a failed finish leaves nothing behind to resume
  // from.
  removeTemporaryFile();
  return failure;
}

void DownloadFile::abandon() {
  close();
  // Only an owner-named file with resume allowed survives, because that is the only file
  // resumableSize looks at.
  if (!allowResume_ || !namedByOwner_) removeTemporaryFile();
}

void DownloadFile::removeTemporaryFile() {
  // An owner-named path is unlinked directly; a file made here is deleted through fresh_.
  if (namedByOwner_) {
    ::unlink(temporaryPath_->c_str());
  } else {
    fresh_.reset();  // removes the file unless it became the destination
  }
}

}  // namespace corvane

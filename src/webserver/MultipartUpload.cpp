/*
 * Streams one multipart file upload to disk. The first chunk is split into CR LF lines up to the
 * blank line; headersEnded takes the file name from the Content-Disposition line, creates a hidden
 * temporary file in the folder and writes the rest of the chunk; later chunks are appended
 * directly. complete cuts the trailing delimiters with a backward search and renames the file into
 * place. fail is the single cleanup path, also run by the destructor, and failed_ turns every
 * later call into a no-op.
 */
#include "webserver/MultipartUpload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"
#include "webserver/HTTPUtils.h"

namespace corvane {
namespace {

// The leading dot makes the temporary file hidden, and isAcceptableFileName refuses names
// beginning with ".", so no upload can be stored under such a name.
constexpr const char* kTemporaryNameTemplate = "/.upload-XXXXXX";
// Number of candidate start positions examined per read in findLastOccurrence.
constexpr size_t kScanBlockSize = 65536;
constexpr mode_t kStoredFileMode = 0644;

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Retries after EINTR and continues after short writes; a write of zero bytes counts as failure so
// the loop cannot spin.
bool writeAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// pread at an explicit offset leaves the descriptor's file position, used by the appending writes,
// untouched; hitting end of file before length bytes counts as failure.
bool readAll(int fd, uint8_t* into, size_t length, uint64_t offset) {
  while (length > 0) {
    ssize_t n = ::pread(fd, into, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    length -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

MultipartUpload::MultipartUpload(std::string folderPath) : folderPath_(std::move(folderPath)) {}

MultipartUpload::~MultipartUpload() { fail(); }

// Clearing the path after unlinking makes a second call, such as the destructor after an earlier
// failure, do no file work.
void MultipartUpload::fail() {
  failed_ = true;
  file_.reset();
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  temporaryPath_.clear();
}

void MultipartUpload::processPostDataChunk(std::span<const uint8_t> chunk) {
  if (failed_) return;
  if (postHeaderOK_) {
    if (file_ && !writeAll(file_.get(), chunk.data(), chunk.size())) {
      platform::logf("Upload: cannot write %s: %s", temporaryPath_.c_str(), std::strerror(errno));
      fail();
    }
    return;
  }
  // Any chunk arriving before the blank line was found means the headers spanned more than one
  // chunk.
  if (sawFirstChunk_) {
    // The part headers did not fit in the first chunk.
    fail();
    return;
  }
  sawFirstChunk_ = true;
  dataStartIndex_ = 0;
  // Each CR LF ends a line running from dataStartIndex_ to i. For "--b\r\nX\r\n\r\nDATA", lines
  // "--b" and "X" are stored, then the CR LF at the new line start yields an empty line, which
  // ends the headers with "DATA" as the rest.
  for (size_t i = 0; i + 1 < chunk.size(); ++i) {
    if (chunk[i] != 0x0D || chunk[i + 1] != 0x0A) continue;
    std::vector<uint8_t> line(chunk.begin() + dataStartIndex_, chunk.begin() + static_cast<long>(i));
    dataStartIndex_ = static_cast<int32_t>(i + 2);
    if (!line.empty()) {
      multipartData_.push_back(std::move(line));
      // Skips the LF just matched.
      ++i;
      continue;
    }
    postHeaderOK_ = true;
    headersEnded(chunk.subspan(static_cast<size_t>(dataStartIndex_)));
    return;
  }
  // The first chunk had no blank line, so no file data can be located.
  fail();
}

void MultipartUpload::headersEnded(std::span<const uint8_t> rest) {
  std::string all;
  for (const auto& line : multipartData_) all += (all.empty() ? "" : ", ") + textOf(line);
  platform::logf("data: (%s)", all.c_str());
  if (multipartData_.size() > 0) platform::logf("data0: %s", textOf(multipartData_[0]).c_str());
  if (multipartData_.size() > 1) platform::logf("data1: %s", textOf(multipartData_[1]).c_str());

  // Browsers send Content-Disposition first, but any header line may carry it.
  const std::vector<uint8_t>* disposition = nullptr;
  for (size_t i = 1; i < multipartData_.size() && !disposition; ++i) {
    std::string line = textOf(multipartData_[i]);
    if (line.size() >= 20 && HTTPUtils::equalsIgnoringCase(std::string_view(line).substr(0, 20), "Content-Disposition:"))
      disposition = &multipartData_[i];
  }
  if (!disposition) {
    fail();
    return;
  }
  fileName_ = fileNameFromContentDisposition(textOf(*disposition));
  if (!isAcceptableFileName(fileName_)) {
    if (!fileName_.empty()) platform::logf("Upload refused: %s", fileName_.c_str());
    fail();
    return;
  }

  std::string pathTemplate = folderPath_ + kTemporaryNameTemplate;
  std::vector<char> path(pathTemplate.begin(), pathTemplate.end());
  path.push_back('\0');
  // mkostemp replaces the six X's with a unique suffix and creates the file exclusively; O_CLOEXEC
  // keeps the descriptor out of child processes.
  file_.reset(::mkostemp(path.data(), O_CLOEXEC));
  if (!file_) {
    platform::logf("Upload: cannot create a file in %s: %s", folderPath_.c_str(), std::strerror(errno));
    fail();
    return;
  }
  temporaryPath_ = path.data();
  ::fchmod(file_.get(), kStoredFileMode);
  if (!writeAll(file_.get(), rest.data(), rest.size())) fail();
}

std::optional<std::string> MultipartUpload::complete() {
  for (size_t i = 1; i + 1 < multipartData_.size(); ++i) platform::logf("%s", textOf(multipartData_[i]).c_str());
  if (failed_ || !file_ || multipartData_.empty()) {
    fail();
    return std::nullopt;
  }
  // Everything after the file's data begins with CR LF and the boundary line:
  // cut at the last such separator (the closing delimiter), then at the one
  // before it (the part following the file), if there is one.
  std::vector<uint8_t> separator{0x0D, 0x0A};
  // With a boundary line "--abc" the separator is "\r\n--abc", 7 bytes.
  separator.insert(separator.end(), multipartData_[0].begin(), multipartData_[0].end());
  const uint64_t length = separator.size();
  struct stat st {};
  if (::fstat(file_.get(), &st) != 0) {
    fail();
    return std::nullopt;
  }
  uint64_t end = static_cast<uint64_t>(st.st_size);
  // For "DATA\r\n--abc\r\n(button part)\r\n--abc--\r\n" the first cut removes "\r\n--abc--\r\n",
  // the second removes "\r\n--abc\r\n(button part)", leaving "DATA". The loop stops early when no
  // further separator is found.
  for (int cut = 0; cut < 2 && end >= length; ++cut) {
    // end - length is the last start at which a whole separator still fits before end.
    auto at = findLastOccurrence(file_.get(), separator, end - length);
    if (!at) break;
    if (::ftruncate(file_.get(), static_cast<off_t>(*at)) != 0) {
      fail();
      return std::nullopt;
    }
    end = *at;
  }
  std::string target = folderPath_ + "/" + fileName_;
  // The temporary file lies in the same folder, so rename replaces any existing file of that name
  // in one step.
  if (::rename(temporaryPath_.c_str(), target.c_str()) != 0) {
    platform::logf("Upload: cannot store %s: %s", target.c_str(), std::strerror(errno));
    fail();
    return std::nullopt;
  }
  // Clearing the path and file first keeps the destructor's fail() from deleting the stored file.
  temporaryPath_.clear();
  file_.reset();
  failed_ = true;  // done: later chunks or completions do nothing
  return fileName_;
}

// Scans backwards in windows of up to 65536 candidate starts. Each window reads length - 1 bytes
// more than its candidates so a match starting near its end is read whole; e.g. maxStart 100 with
// a 7-byte pattern reads bytes 0 to 106 once. Within a window memrchr jumps to the last earlier
// byte equal to the pattern's first byte and memcmp confirms the match.
std::optional<uint64_t> MultipartUpload::findLastOccurrence(int fd, std::span<const uint8_t> pattern,
                                                            uint64_t maxStart) {
  if (pattern.empty()) return std::nullopt;
  const size_t length = pattern.size();
  std::vector<uint8_t> block;
  uint64_t high = maxStart + 1;  // candidate starts lie in [0, high)
  while (high > 0) {
    uint64_t low = high > kScanBlockSize ? high - kScanBlockSize : 0;
    size_t candidates = static_cast<size_t>(high - low);
    block.resize(candidates + length - 1);
    if (!readAll(fd, block.data(), block.size(), low)) return std::nullopt;
    // The post-decrement moves start one below the previous miss before each new search.
    for (size_t start = candidates; start-- > 0;) {
      const void* hit = ::memrchr(block.data(), pattern[0], start + 1);
      if (!hit) break;
      start = static_cast<size_t>(static_cast<const uint8_t*>(hit) - block.data());
      if (std::memcmp(block.data() + start, pattern.data(), length) == 0) return low + start;
    }
    high = low;
  }
  return std::nullopt;
}

// Takes the last "; filename=" parameter. For `form-data; name="file"; filename="C:\a\b.kdb"` the
// quoted value is "C:\a\b.kdb" and cutting after the last backslash gives "b.kdb"; an unquoted
// value ends at the next ";", and a missing closing quote takes the rest of the line.
std::string MultipartUpload::fileNameFromContentDisposition(std::string_view line) {
  static constexpr std::string_view kKey = "; filename=";
  size_t key = line.rfind(kKey);
  if (key == std::string_view::npos) return {};
  std::string_view value = line.substr(key + kKey.size());
  size_t open = value.find('"');
  if (open != std::string_view::npos) {
    size_t close = value.find('"', open + 1);
    value = value.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
  } else {
    value = value.substr(0, value.find(';'));
  }
  size_t backslash = value.rfind('\\');
  if (backslash != std::string_view::npos) value.remove_prefix(backslash + 1);
  size_t slash = value.rfind('/');
  if (slash != std::string_view::npos) value.remove_prefix(slash + 1);
  return std::string(value);
}

bool MultipartUpload::isAcceptableFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('\0') == std::string_view::npos;
}

}  // namespace corvane

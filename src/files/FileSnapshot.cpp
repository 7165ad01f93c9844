/*
 * Records a file's size, modification time and the SHA-256 of given bytes, then later tells
 * whether the file on disk still matches, comparing size and time cheaply first and rehashing the
 * whole file only when the time alone differs.
 */
#include "files/FileSnapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileDescriptor.h"

namespace corvane {
namespace {

bool statPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

}  // namespace

std::optional<FileSnapshot> FileSnapshot::of(const std::string& path, std::span<const uint8_t> bytes) {
  struct stat st {};
  if (!statPath(path, st)) return std::nullopt;
  return of(st, bytes);
}

FileSnapshot FileSnapshot::of(const struct stat& st, std::span<const uint8_t> bytes) {
  FileSnapshot snapshot;
  snapshot.size = static_cast<uint64_t>(st.st_size);
  snapshot.modifiedSeconds = st.st_mtim.tv_sec;
  snapshot.modifiedNanoseconds = st.st_mtim.tv_nsec;
  // The hash is of the bytes passed in, not of a fresh read from disk.
  snapshot.sha256 = platform::Digest::sha256(bytes);
  return snapshot;
}

bool FileSnapshot::matchesFileAt(const std::string& path) const {
  struct stat st {};
  // errno is read right after the failed stat: only a missing file counts as a match; any other
  // stat error counts as changed.
  if (!statPath(path, st)) return errno == ENOENT;
  if (static_cast<uint64_t>(st.st_size) != size) return false;
  // Equal size and time are accepted without reading the file.
  if (st.st_mtim.tv_sec == modifiedSeconds && st.st_mtim.tv_nsec == modifiedNanoseconds) return true;
  // Same size, other time: touched, or rewritten with other bytes of the same length.
  platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  platform::Sha256 digest;
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    digest.update(buffer, static_cast<size_t>(n));
  }
  return digest.finish() == sha256;
}

}  // namespace corvane

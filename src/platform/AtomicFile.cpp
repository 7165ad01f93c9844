/*
 * Carries out the atomic replace: the bytes go to a mkostemp file next to the target, which is
 * synced, closed and renamed over the target, and then the folder is synced.
 */
#include "platform/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/FileDescriptor.h"

namespace corvane::platform {
namespace {

// "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Loops on short writes and retries on EINTR.
bool writeAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  std::string folder = folderOf(path);
  std::string templ = path + ".tmp-XXXXXX";
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return false;
  std::string tempPath(name.data());

  mode_t mode = 0600;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;

  bool ok = ::fchmod(fd.get(), mode) == 0 && writeAll(fd.get(), bytes.data(), bytes.size()) && ::fsync(fd.get()) == 0;
  // The descriptor is released and closed by hand so that a close error, which can mean lost data,
  // fails the write.
  if (::close(fd.release()) != 0) ok = false;
  if (ok) ok = ::rename(tempPath.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failed folder sync does not change the result, since the rename has already happened.
  if (dir) ::fsync(dir.get());
  return true;
}

}  // namespace corvane::platform

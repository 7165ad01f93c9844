/*
 * Owns a file created by mkostemp, both its path and its open descriptor, and unlinks it in the
 * destructor unless keep() has taken the path. A move transfers both and leaves the source with an
 * empty path, so the source's destructor removes nothing.
 */
#include "platform/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace corvane::platform {

std::optional<TemporaryFile> TemporaryFile::create(const std::string& folder, const std::string& prefix) {
  // An empty folder means the current one: create("", "a") makes "./aXXXXXX".
  std::string templ = (folder.empty() ? std::string(".") : folder) + "/" + prefix + "XXXXXX";
  // mkostemp rewrites the X's in place, so it needs a writable NUL-terminated buffer.
  std::vector<char> name(templ.begin(), templ.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return TemporaryFile(std::string(name.data()), fd);
}

std::optional<TemporaryFile> TemporaryFile::createBeside(const std::string& path) {
  auto slash = path.rfind('/');
  // "/v/db.kdbx" gives folder "/v" and prefix ".db.kdbx.tmp-"; "/db" gives folder "/"; "db" gives
  // ".".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return create(folder, "." + name + ".tmp-");
}

TemporaryFile::~TemporaryFile() { remove(); }

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::exchange(other.path_, std::string())), fd_(std::move(other.fd_)) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    // The file this object already owns is removed before another is taken over.
    remove();
    path_ = std::exchange(other.path_, std::string());
    fd_ = std::move(other.fd_);
  }
  return *this;
}

std::string TemporaryFile::keep() {
  fd_.reset();
  return std::exchange(path_, std::string());
}

void TemporaryFile::remove() {
  fd_.reset();
  // An empty path (kept or moved from) unlinks nothing; unlink errors are ignored.
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace corvane::platform

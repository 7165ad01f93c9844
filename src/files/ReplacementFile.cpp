/*
 * Writes a whole new file beside a target and moves it into place with a rename, flushing the data
 * and then the folder so the new name survives a crash. A ReplacementFile creates its hidden
 * temporary in the constructor, is filled by write or copyFrom, may get a mode, and then commit
 * runs finish and the rename. The destructor removes the temporary unless commit completed. Every
 * failure is raised as "IOError" with a reason.
 */
#include "files/ReplacementFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "files/FileFailures.h"
#include "platform/TemporaryFile.h"

namespace corvane {
namespace {

constexpr char kTemporaryMarker[] = ".tmp-";

// "a/b.kdb" gives "a", "/b.kdb" gives "/", and a bare "b.kdb" gives ".".
std::string folderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/d/x.kdbx" gives ".x.kdbx.tmp-".
std::string temporaryPrefix(const std::string& target) { return "." + nameOf(target) + kTemporaryMarker; }

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

void syncFolderOf(const std::string& path) {
  // If the folder cannot be opened, nothing is flushed and no failure is raised.
  platform::FileDescriptor dir(::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
}

void renameNoReplace(const std::string& from, const std::string& to) {
  // RENAME_NOREPLACE makes the existence check and the rename one kernel step, so no other file
  // can take the name in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    syncFolderOf(to);
    return;
  }
  if (errno == EEXIST) raiseFailure(files::kIOError, files::kFileExists);
  // EINVAL or ENOSYS means the flag or the call is unsupported here; any other error is final.
  if (errno != EINVAL && errno != ENOSYS) raiseFailure(files::kIOError, files::kMoveFile);
  // A file system without the flag: a hard link fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) {
    raiseFailure(files::kIOError, errno == EEXIST ? files::kFileExists : files::kMoveFile);
  }
  ::unlink(from.c_str());
  syncFolderOf(to);
}

ReplacementFile::ReplacementFile(const std::string& target) : target_(target) {
  auto file = platform::TemporaryFile::createBeside(target);
  if (!file) raiseFailure(files::kIOError, files::kWriteFile);
  fd_ = file->takeDescriptor();
  path_ = file->keep();
}

ReplacementFile::~ReplacementFile() {
  fd_.reset();
  // After a commit the temporary has become the target, so it must not be unlinked. If commit
  // raised, committed_ stays false and the temporary is removed.
  if (!committed_) ::unlink(path_.c_str());
}

void ReplacementFile::write(std::span<const uint8_t> bytes) {
  if (!fd_) raiseFailure(files::kIOError, files::kWriteFile);
  const uint8_t* data = bytes.data();
  size_t length = bytes.size();
  while (length > 0) {
    // write may store fewer bytes than asked, so the loop advances by n. EINTR retries, and 0
    // counts as failure so the loop cannot spin.
    ssize_t n = ::write(fd_.get(), data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) raiseFailure(files::kIOError, files::kWriteFile);
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void ReplacementFile::copyFrom(const std::string& source) {
  platform::FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) raiseFailure(files::kIOError, files::kReadFile);
  std::vector<uint8_t> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseFailure(files::kIOError, files::kReadFile);
    if (n == 0) break;
    write(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(n)));
  }
}

void ReplacementFile::setMode(unsigned mode) {
  // The mask keeps the permission bits plus setuid, setgid and sticky.
  if (!fd_ || ::fchmod(fd_.get(), static_cast<mode_t>(mode & 07777)) != 0) raiseFailure(files::kIOError, files::kWriteFile);
}

void ReplacementFile::finish() {
  // release() empties fd_ before the close, so a second call, such as the one in commit after an
  // explicit finish, does nothing.
  if (!fd_) return;
  if (::fsync(fd_.get()) != 0) raiseFailure(files::kIOError, files::kWriteFile);
  if (::close(fd_.release()) != 0) raiseFailure(files::kIOError, files::kWriteFile);
}

void ReplacementFile::commit(bool noReplace) {
  finish();
  if (noReplace) {
    renameNoReplace(path_, target_);
  } else {
    if (::rename(path_.c_str(), target_.c_str()) != 0) raiseFailure(files::kIOError, files::kMoveFile);
    syncFolderOf(target_);
  }
  committed_ = true;
}

void ReplacementFile::removeStale(const std::string& target) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folderOf(target).c_str()));
  if (!dir) return;
  const std::string prefix = temporaryPrefix(target);
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    // Temporary names are the prefix plus exactly six characters, so other files that merely share
    // the prefix are left alone.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) stale.push_back(name);
  }
  // Names are gathered first and unlinked after the scan, so the folder is not changed while
  // readdir walks it. Unlink failures are ignored.
  for (const auto& name : stale) ::unlink((folderOf(target) + "/" + name).c_str());
}

}  // namespace corvane

/*
 * Implements the file operations with POSIX calls and std::filesystem, reporting every failure
 * through the return value. Moves and replacements try rename first. Only when that fails with
 * EXDEV, because the two paths are on different file systems, do they fall back to copying. A
 * single file is then copied into a temporary file beside the destination and renamed over it, so
 * the destination never holds a partial copy. The existence checks use lstat, so a symbolic link
 * counts as present even when it points nowhere.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/CHandles.h"
#include "platform/TemporaryFile.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

bool existsOrIsLink(const std::string& path) {
  struct stat st{};
  // lstat does not follow the link, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// Copies the file into a fresh temporary file beside `to` and renames that
// over `to`: the destination holds the old content or the complete new one.
bool copyFileOver(const std::string& from, const std::string& to) {
  auto temporary = TemporaryFile::createBeside(to);
  if (!temporary) return false;
  // Only the path is needed from here on; overwrite_existing is required because the temporary
  // file already exists.
  temporary->closeDescriptor();
  std::error_code error;
  fs::copy_file(from, temporary->path(), fs::copy_options::overwrite_existing, error);
  if (error || ::rename(temporary->path().c_str(), to.c_str()) != 0) return false;
  // Reached only after the rename has succeeded.
  temporary->keep();
  return true;
}

}  // namespace

bool FileSystem::fileExistsAtPath(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

bool FileSystem::isDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystem::createDirectory(const std::string& path, bool withIntermediateDirectories) {
  if (isDirectory(path)) return true;
  if (withIntermediateDirectories) {
    fs::path parent = fs::path(path).parent_path();
    // The parent != path test ends the recursion at the root, whose parent is itself.
    if (!parent.empty() && parent != fs::path(path) && !createDirectory(parent.string(), true)) return false;
  }
  // EEXIST with a folder now present still counts as success, which covers a folder created by
  // someone else in between.
  return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isDirectory(path));
}

bool FileSystem::removeItem(const std::string& path) {
  if (!existsOrIsLink(path)) return false;
  std::error_code error;
  fs::remove_all(path, error);
  return !error;
}

bool FileSystem::moveItem(const std::string& from, const std::string& to) {
  if (!existsOrIsLink(from) || existsOrIsLink(to)) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // Any error other than a cross-device move is final.
  if (errno != EXDEV) return false;
  std::error_code error;
  if (fs::is_regular_file(fs::symlink_status(from, error))) {
    if (!copyFileOver(from, to)) return false;
    return ::unlink(from.c_str()) == 0;
  }
  // Folders and other items are copied whole, with symbolic links copied as links; a failed copy
  // removes whatever part reached the destination.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) {
    fs::remove_all(to, error);
    return false;
  }
  fs::remove_all(from, error);
  return true;
}

bool FileSystem::replaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // Only EXDEV leads to the copy fallback, and the source is unlinked only once the copy has been
  // renamed into place.
  if (errno != EXDEV || !copyFileOver(from, to)) return false;
  ::unlink(from.c_str());
  return true;
}

bool FileSystem::copyItem(const std::string& from, const std::string& to) {
  if (existsOrIsLink(to)) return false;
  std::error_code error;
  fs::copy(from, to, fs::copy_options::recursive, error);
  return !error;
}

std::optional<std::vector<std::string>> FileSystem::contentsOfDirectory(const std::string& path) {
  UniqueDir dir(::opendir(path.c_str()));
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; clearing errno first lets the check
  // after the loop tell the two apart.
  errno = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  if (errno != 0) return std::nullopt;
  return names;
}

std::optional<FileAttributes> FileSystem::attributesOfItem(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileAttributes attributes;
  attributes.size = static_cast<uint64_t>(st.st_size);
  attributes.modificationDate =
      Date(static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
  attributes.isDirectory = S_ISDIR(st.st_mode);
  attributes.isRegularFile = S_ISREG(st.st_mode);
  return attributes;
}

std::optional<std::vector<uint8_t>> FileSystem::contentsAtPath(const std::string& path) {
  // A folder is refused before any attempt to open it as a stream.
  if (isDirectory(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a bad stream is rejected; reaching the end of the file is the normal stop.
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace corvane::platform

#include "files/FileManager.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>

#include "files/FileFailures.h"
#include "files/FileNameValidator.h"
#include "files/TemporaryFile.h"
#include "core/KdbReaderFactory.h"
#include "core/WrapperNSData.h"
#include "platform/Digest.h"
#include "platform/FileLocations.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace corvane {
namespace {

using platform::FileSystem;
using platform::PropertyList;
using platform::PropertyListValue;

std::string joinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string hexUpper(std::span<const uint8_t> bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::string absolutePath(const std::string& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  std::string text = ec ? path : canonical.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A stored revision text read the way C's strtoull with base 0 reads it:
// decimal, "0x" hexadecimal or leading-0 octal; text that is no number gives 0.
int64_t revisionFromText(const std::string& text) {
  unsigned long long value = std::strtoull(text.c_str(), nullptr, 0);
  if (value > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(value);
}

std::string lastPathComponent(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

[[noreturn]] void notYet(const char* what) {
  // Placeholder of the first landing; replaced within the same piece of work.
  throw std::logic_error(std::string("FileManager::") + what + ": not implemented yet");
}

}  // namespace

FileManager::FileManager(std::string dataDir, platform::UserDefaults& store)
    : dataDir_(std::move(dataDir)), kfiles_(store) {
  FileSystem::createDirectory(dataDir_, true);
  std::string table = joinPath(dataDir_, kRemoteFilesName);
  if (!FileSystem::fileExistsAtPath(table)) {
    PropertyList::writeFile(table, PropertyListValue(PropertyListValue::Dictionary{}));
  }
  try {
    PropertyListValue stored = PropertyList::readFile(table);
    if (stored.isDictionary()) {
      for (const auto& [name, url] : stored.dictionary()) {
        if (url.isString()) remoteFiles_.emplace(name, url.string());
      }
    }
  } catch (const NamedException&) {
    // An unreadable table starts empty.
  }
  migrateLegacyMetadata();
}

FileManager::~FileManager() = default;

std::string FileManager::defaultDataDir() { return platform::FileLocations::documentsDirectory(); }

std::optional<std::string> FileManager::catalogueStorePath(const std::string& dataDir) {
  std::string folder = absolutePath(dataDir);
  if (folder == absolutePath(defaultDataDir())) return std::nullopt;
  auto digest = platform::Digest::sha1(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(folder.data()), folder.size()));
  return platform::FileLocations::configurationDirectory() + "/catalogues/" + hexUpper(digest) + ".plist";
}

std::string FileManager::getFullFileName(std::string_view name) const {
  FileNameValidator::validate(name);
  return joinPath(dataDir_, name);
}

std::string FileManager::cacheNameForURL(std::string_view url) {
  auto digest = platform::Digest::sha1(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(url.data()), url.size()));
  return hexUpper(digest);
}

std::string FileManager::getTempFileNameFromURL(std::string_view url) const {
  return joinPath(dataDir_, cacheNameForURL(url));
}

void FileManager::migrateLegacyMetadata() {
  std::string path = joinPath(dataDir_, kLegacyMetadataName);
  if (!FileSystem::fileExistsAtPath(path)) return;
  PropertyListValue stored;
  try {
    stored = PropertyList::readFile(path);
  } catch (const NamedException&) {
    stored = PropertyListValue();
  }
  if (stored.isDictionary()) {
    for (const auto& [remotePath, revision] : stored.dictionary()) {
      std::string text = revision.isString()    ? revision.string()
                         : revision.isInteger() ? std::to_string(revision.integer())
                                                : std::string();
      platform::logf("%s : %s", remotePath.c_str(), text.c_str());
      std::string name = lastPathComponent(remotePath);
      if (!FileNameValidator::isValid(name)) continue;
      auto record = kfiles_.objectForKey(name, true);
      record->remoteFilename = remotePath;
      record->version = revisionFromText(text);
      record->isDropbox = true;
      record->isSynchronized = true;
      kfiles_.save();
    }
  }
  FileSystem::removeItem(path);
}

void FileManager::writeRemoteFiles() {
  PropertyListValue::Dictionary table;
  for (const auto& [name, url] : remoteFiles_) table.emplace(name, url);
  if (!PropertyList::writeFile(joinPath(dataDir_, kRemoteFilesName), PropertyListValue(std::move(table)))) {
    raiseFailure(files::kIOError, files::kWriteFile);
  }
}

std::optional<std::string> FileManager::getURLForRemoteFile(const std::string& name) const {
  auto it = remoteFiles_.find(name);
  if (it == remoteFiles_.end()) return std::nullopt;
  return it->second;
}

void FileManager::addRemoteFile(const std::string& name, const std::string& url) {
  FileNameValidator::validate(name);
  if (!url.starts_with("http://") && !url.starts_with("https://")) raiseFailure(files::kInvalidName, files::kInvalidURL);
  auto previous = remoteFiles_;
  remoteFiles_[name] = url;
  try {
    writeRemoteFiles();
  } catch (...) {
    remoteFiles_ = std::move(previous);
    throw;
  }
}

void FileManager::deleteRemoteFile(const std::string& name) {
  auto it = remoteFiles_.find(name);
  if (it == remoteFiles_.end()) return;
  auto previous = remoteFiles_;
  remoteFiles_.erase(it);
  try {
    writeRemoteFiles();
  } catch (...) {
    remoteFiles_ = std::move(previous);
    throw;
  }
}

void FileManager::getRemoteFiles(std::vector<std::string>& names) const {
  names.clear();
  for (const auto& entry : remoteFiles_) names.push_back(entry.first);
}

void FileManager::addActionInQueue(const std::string& action) { platform::logf("FileManager|Add: %s", action.c_str()); }

void FileManager::removeActionInQueue(const std::string& action) {
  platform::logf("FileManager|Remove: %s", action.c_str());
}

void FileManager::getKDBFiles(std::vector<std::shared_ptr<KFile>>& files) {
  files.clear();
  platform::log("Get Local KDB Files");
  std::vector<std::string> gone;
  for (const auto& record : kfiles_.KFiles()) {
    if (record->isDeleted) continue;
    bool exists = false;
    if (FileNameValidator::isValid(record->filename)) {
      auto attributes = FileSystem::attributesOfItem(joinPath(dataDir_, record->filename));
      exists = attributes && attributes->isRegularFile;
    }
    if (exists) {
      files.push_back(record);
    } else {
      gone.push_back(record->filename);
    }
  }
  for (const auto& name : gone) kfiles_.removeKey(name);
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return a->caseInsensitiveCompare(*b) < 0; });
}

int64_t FileManager::getVersionForFilename(const std::string& name) { return kfiles_.objectForKey(name, true)->version; }

void FileManager::setVersionForFilename(const std::string& name, int64_t version) {
  kfiles_.objectForKey(name, true)->version = version;
  kfiles_.save();
  platform::logf("setversion for %s: %lld", name.c_str(), static_cast<long long>(version));
}

void FileManager::deleteLocalFile(const std::string& name) {
  if (!FileNameValidator::isValid(name)) return;
  FileSystem::removeItem(joinPath(dataDir_, name));
}

// ---- Not yet built in this landing (opens, saves, file changes) ----

KdbTree* FileManager::readFile(const std::string&, const platform::SecretText&, const std::optional<std::string>&) {
  notYet("readFile");
}
KdbTree* FileManager::readRemoteFile(const std::string&, const platform::SecretText&, bool, const RemoteCredentials&,
                                     const std::optional<std::string>&) {
  notYet("readRemoteFile");
}
LoadedDatabase FileManager::loadLocalFile(const std::string&, const platform::SecretText&,
                                          const std::optional<std::string>&) const {
  notYet("loadLocalFile");
}
LoadedDatabase FileManager::loadRemoteFile(const std::string&, const std::string&, const platform::SecretText&, bool,
                                           const RemoteCredentials&, const std::optional<std::string>&) const {
  notYet("loadRemoteFile");
}
KdbTree* FileManager::adopt(LoadedDatabase) { notYet("adopt"); }
void FileManager::abandonOpen() { set_kdbReader(nullptr); }
KdbTree* FileManager::tree() const { return reader_ ? reader_->getKdbTree() : nullptr; }
void FileManager::set_kdbReader(std::unique_ptr<KdbReader> reader) {
  reader_ = std::move(reader);
  dirty_ = false;
}
int FileManager::getKDBVersion() const { notYet("getKDBVersion"); }
KdbFormat FileManager::format() const { notYet("format"); }
const CompositeKey& FileManager::compositeKey() const { notYet("compositeKey"); }
bool FileManager::matchesCompositeKey(const platform::SecretText&, const std::optional<std::string>&) const {
  notYet("matchesCompositeKey");
}
SaveResult FileManager::save() { notYet("save"); }
FileManager::PreparedSave FileManager::prepareSave() const { notYet("prepareSave"); }
SaveResult FileManager::commitSave(PreparedSave) { notYet("commitSave"); }
void FileManager::newKdb3File(const std::string&, const platform::SecretText&, const std::optional<std::string>&,
                              bool) {
  notYet("newKdb3File");
}
void FileManager::newKdbxFile(const std::string&, const platform::SecretText&, const std::optional<std::string>&,
                              bool) {
  notYet("newKdbxFile");
}
// ---- Creating, importing, renaming, deleting ----

namespace {

// The permission bits a replacement keeps: the replaced file's, else 0600.
unsigned modeForReplacing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  return 0600;
}

// Raises "Unsupported" unless the file starts like a database this system reads.
void requireDatabase(const std::string& path) {
  auto data = WrapperNSData::initWithContentsOfMappedFile(path);
  if (!data->hasData()) raiseFailure(files::kIOError, files::kReadFile);
  KdbReaderFactory::newKdbReader(*data);
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void FileManager::recordNewContent(const std::string& name) {
  auto record = kfiles_.objectForKey(name, false);
  if (record && record->isDeleted) {
    // A tombstone of the name: the new file starts a new life.
    *record = KFile();
    record->filename = name;
  } else if (record) {
    // The catalogued file was replaced: a local change, as a save is.
    record->version += 1;
    record->isSynchronized = false;
  } else {
    kfiles_.objectForKey(name, true);
  }
  kfiles_.save();
}

std::string FileManager::importFile(const std::string& sourcePath, const std::optional<std::string>& name) {
  std::string target = name.value_or(lastPathComponent(sourcePath));
  std::string path = getFullFileName(target);
  if (!isRegularFile(sourcePath)) raiseFailure(files::kIOError, files::kReadFile);
  TemporaryFile copy(path);
  copy.copyFrom(sourcePath);
  copy.setMode(modeForReplacing(path));
  copy.finish();
  // The copy, not the source, is checked: it is what goes into place.
  requireDatabase(copy.path());
  copy.commit();
  recordNewContent(target);
  return target;
}

std::string FileManager::adoptUploadedFile(const std::string& temporaryPath, const std::string& name) {
  std::string path = getFullFileName(name);
  if (!isRegularFile(temporaryPath)) raiseFailure(files::kIOError, files::kReadFile);
  if (::rename(temporaryPath.c_str(), path.c_str()) != 0) raiseFailure(files::kIOError, files::kMoveFile);
  syncFolderOf(path);
  recordNewContent(name);
  return name;
}

void FileManager::renameFile(const std::string& oldName, const std::string& newName) {
  std::string from = getFullFileName(oldName);
  std::string to = getFullFileName(newName);
  if (oldName == newName) return;
  renameNoReplace(from, to);
  std::string oldKey = from + kKeyFileExtension;
  if (isRegularFile(oldKey)) {
    try {
      renameNoReplace(oldKey, to + kKeyFileExtension);
    } catch (...) {
      ::rename(to.c_str(), from.c_str());
      syncFolderOf(from);
      throw;
    }
  }
  // Any record of the new name is a tombstone or a leftover: the moved record takes its place.
  kfiles_.removeKey(newName);
  if (auto record = kfiles_.objectForKey(oldName, false)) {
    record->filename = newName;
  } else {
    kfiles_.objectForKey(newName, true);
  }
  kfiles_.save();
  if (filename_ == oldName) filename_ = newName;
}

FileManager::Deletion FileManager::deleteFile(const std::string& name) {
  std::string path = getFullFileName(name);
  auto record = kfiles_.objectForKey(name, false);
  if (record && record->isDropbox) {
    record->isDropbox = false;
    record->isDeleted = true;
    record->version = 0;
    kfiles_.save();
    return Deletion::Tombstoned;
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) raiseFailure(files::kIOError, files::kWriteFile);
  // The key file is paired by name: left behind it would join the key of the next file of that name.
  ::unlink((path + kKeyFileExtension).c_str());
  syncFolderOf(path);
  kfiles_.removeKey(name);
  kfiles_.save();
  return Deletion::Removed;
}

}  // namespace corvane

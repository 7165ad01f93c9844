/*
 * Keeps one data folder of database files and everything recorded about it: the catalogue of
 * per-file records (kfiles_), the table of remote names to URLs with their accounts, cached
 * downloads named by a URL digest, and the single open database. Opening runs in two halves:
 * loadLocalFile or loadRemoteFile read and load without touching members, then adopt installs the
 * reader, composite key, key file and a snapshot of the bytes read, while abandonOpen clears them
 * after a failure. Saving mirrors this: prepareSave compares that snapshot with the file on disk,
 * picks a conflict name when they differ, serializes, reads the result back and compares trees,
 * and commitSave then updates the snapshot, name, dirty flag and catalogue. Creating, importing,
 * adopting, renaming and deleting files edit the catalogue records, mostly through
 * recordNewContent, and save the catalogue each time.
 */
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

#include "core/KdbReaderFactory.h"
#include "core/KdbWriter.h"
#include "files/FileFailures.h"
#include "files/FileNameValidator.h"
#include "files/ReplacementFile.h"
#include "files/TreeComparison.h"
#include "http/HttpRequest.h"
#include "platform/Date.h"
#include "platform/FileDescriptor.h"
#include <fcntl.h>
#include "core/stream/WrapperNSData.h"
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

// Adds a separator only when the folder lacks a trailing one: "docs" and "docs/" both give
// "docs/a.kdbx"; an empty folder gives "/a.kdbx".
std::string joinPath(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

// Two upper-case digits per byte, high nibble first: 0x3F gives "3F", so a 20-byte SHA-1 digest
// becomes 40 characters.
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

// Makes the path absolute, resolves the parts that exist and normalizes the rest, then strips
// trailing slashes except a lone "/"; when the resolution reports an error the given text is kept,
// still without its trailing slashes. catalogueStorePath relies on this so that spellings such as
// "docs" and "docs/" name one folder.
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
  // Values beyond int64_t clamp to its maximum instead of turning negative; "-1" is one such
  // value, since strtoull negates it into the largest unsigned number. "0x10" gives 16, "010"
  // gives 8.
  if (value > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
    return std::numeric_limits<int64_t>::max();
  }
  return static_cast<int64_t>(value);
}

// "a/b/c.kdbx" gives "c.kdbx"; text without a slash comes back whole, and a trailing slash gives
// an empty string.
std::string lastPathComponent(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Raises "Unsupported" unless the file starts like a database this system reads.
void requireDatabase(const std::string& path) {
  auto data = WrapperNSData::initWithContentsOfMappedFile(path);
  // A file with no data raises IOError/ReadFile before the factory sees it.
  if (!data->hasData()) raiseFailure(files::kIOError, files::kReadFile);
  // The reader is discarded; only whether the factory accepts the data matters.
  KdbReaderFactory::newKdbReader(*data);
}

// The permission bits a replacement keeps: the replaced file's, else 0600.
unsigned modeForReplacing(const std::string& path) {
  struct stat st {};
  // Only the permission, setuid, setgid and sticky bits are kept: a st_mode of 0100644 gives 0644.
  if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
  return 0600;
}

}  // namespace

// Order matters: the folder must exist before the empty table is written, the tables are read
// before anything consults them, and the migration runs last because it writes into kfiles_, which
// the initializer list already built from `store`.
FileManager::FileManager(std::string dataDir, platform::UserDefaults& store)
    : dataDir_(std::move(dataDir)), kfiles_(store) {
  FileSystem::createDirectory(dataDir_, true);
  std::string table = joinPath(dataDir_, kRemoteFilesName);
  if (!FileSystem::fileExistsAtPath(table)) {
    PropertyList::writeFile(table, PropertyListValue(PropertyListValue::Dictionary{}));
  }
  readRemoteTables();
  migrateLegacyMetadata();
}

// Rebuilds both in-memory tables from disk: URL entries that are not strings are skipped, and an
// account is kept only when it has content and its name also has a URL, so the next
// writeRemoteFiles drops such orphaned accounts from disk as well.
void FileManager::readRemoteTables() {
  // An unreadable table starts empty.
  auto read = [](const std::string& path) -> PropertyListValue::Dictionary {
    try {
      PropertyListValue stored = PropertyList::readFile(path);
      if (stored.isDictionary()) return stored.dictionary();
    } catch (const NamedException&) {
    }
    return {};
  };
  for (const auto& [name, url] : read(joinPath(dataDir_, kRemoteFilesName))) {
    if (url.isString()) remoteFiles_.emplace(name, url.string());
  }
  for (const auto& [name, value] : read(joinPath(dataDir_, kRemoteAccountsName))) {
    RemoteAccount account;
    if (auto* user = value.find("username"); user && user->isString()) account.username = user->string();
    if (auto* domain = value.find("domain"); domain && domain->isString()) account.domain = domain->string();
    if (!account.empty() && remoteFiles_.count(name)) remoteAccounts_.emplace(name, account);
  }
}

FileManager::~FileManager() = default;

std::string FileManager::defaultDataDir() { return platform::FileLocations::documentsDirectory(); }

// The path is normalized before both the comparison and the digest, so different spellings of one
// folder map to one store; a non-default folder gives the configuration folder, "/catalogues/", 40
// hex digits and ".plist".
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
  // The digest covers the URL text exactly, so two spellings of one resource, with and without a
  // trailing slash, get separate cache files.
  auto digest = platform::Digest::sha1(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(url.data()), url.size()));
  return hexUpper(digest);
}

std::string FileManager::getTempFileNameFromURL(std::string_view url) const {
  return joinPath(dataDir_, cacheNameForURL(url));
}

// Each entry maps a remote path to a revision stored as text or integer; any other value reads as
// empty text and so as revision 0. For "/x/pw.kdbx" with "12", record "pw.kdbx" gets that remote
// name, version 12, and both isDropbox and isSynchronized set.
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
      // Entries whose last path component fails the validator are skipped, yet the file is still
      // removed below, so they are not tried again.
      if (!FileNameValidator::isValid(name)) continue;
      auto record = kfiles_.objectForKey(name, true);
      record->remoteFilename = remotePath;
      record->version = revisionFromText(text);
      record->isDropbox = true;
      record->isSynchronized = true;
      // Saved after each record rather than once at the end.
      kfiles_.save();
    }
  }
  // Removed whatever its content, including an unreadable file, so the migration runs at most once
  // per file.
  FileSystem::removeItem(path);
}

// Both tables are rebuilt from memory in full. The || stops at the first failed write, so the
// accounts table is attempted only after the files table was written.
void FileManager::writeRemoteFiles() {
  PropertyListValue::Dictionary table;
  for (const auto& [name, url] : remoteFiles_) table.emplace(name, url);
  PropertyListValue::Dictionary accounts;
  for (const auto& [name, account] : remoteAccounts_) {
    accounts.emplace(name, PropertyListValue::Dictionary{{"username", account.username}, {"domain", account.domain}});
  }
  if (!PropertyList::writeFile(joinPath(dataDir_, kRemoteFilesName), PropertyListValue(std::move(table))) ||
      !PropertyList::writeFile(joinPath(dataDir_, kRemoteAccountsName), PropertyListValue(std::move(accounts)))) {
    raiseFailure(files::kIOError, files::kWriteFile);
  }
}

RemoteAccount FileManager::getRemoteAccount(const std::string& name) const {
  auto it = remoteAccounts_.find(name);
  // An unknown name gives a default-constructed account.
  return it == remoteAccounts_.end() ? RemoteAccount() : it->second;
}

std::optional<std::string> FileManager::getURLForRemoteFile(const std::string& name) const {
  auto it = remoteFiles_.find(name);
  if (it == remoteFiles_.end()) return std::nullopt;
  return it->second;
}

void FileManager::addRemoteFile(const std::string& name, const std::string& url, const RemoteAccount& account) {
  FileNameValidator::validate(name);
  if (!url.starts_with("http://") && !url.starts_with("https://")) raiseFailure(files::kInvalidName, files::kInvalidURL);
  // Copies of both tables let a failed write put memory back to what is on disk.
  auto previousFiles = remoteFiles_;
  auto previousAccounts = remoteAccounts_;
  remoteFiles_[name] = url;
  // Any earlier account of the name goes; an empty account leaves none.
  remoteAccounts_.erase(name);
  if (!account.empty()) remoteAccounts_[name] = account;
  try {
    writeRemoteFiles();
  } catch (...) {
    remoteFiles_ = std::move(previousFiles);
    remoteAccounts_ = std::move(previousAccounts);
    throw;
  }
}

void FileManager::deleteRemoteFile(const std::string& name) {
  // An unknown name returns without rewriting either table.
  if (!remoteFiles_.count(name)) return;
  auto previousFiles = remoteFiles_;
  auto previousAccounts = remoteAccounts_;
  remoteFiles_.erase(name);
  remoteAccounts_.erase(name);
  try {
    writeRemoteFiles();
  } catch (...) {
    remoteFiles_ = std::move(previousFiles);
    remoteAccounts_ = std::move(previousAccounts);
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

// Lists the folder, keeps names that look like database files and pass the validator, and fetches
// each record with creation allowed; any record reporting wasNeverSaved triggers one catalogue
// save after the loop. A folder that cannot be listed gives no names.
std::vector<std::string> FileManager::catalogueFilesOnDisk() {
  std::vector<std::string> found;
  bool unsaved = false;
  for (const auto& name : FileSystem::contentsOfDirectory(dataDir_).value_or(std::vector<std::string>())) {
    if (!FileNameValidator::isDatabaseFileName(name) || !FileNameValidator::isValid(name)) continue;
    found.push_back(name);
    if (kfiles_.objectForKey(name, true)->wasNeverSaved) unsaved = true;
  }
  if (unsaved) kfiles_.save();
  return found;
}

void FileManager::getKDBFiles(std::vector<std::shared_ptr<KFile>>& files) {
  files.clear();
  platform::log("Get Local KDB Files");
  std::vector<std::string> gone;
  for (const auto& record : kfiles_.KFiles()) {
    // Tombstones are skipped: neither listed nor dropped.
    if (record->isDeleted) continue;
    bool exists = false;
    // A name that fails the validator counts as gone, so its record is dropped too.
    if (FileNameValidator::isValid(record->filename)) {
      auto attributes = FileSystem::attributesOfItem(joinPath(dataDir_, record->filename));
      // Only a regular file counts; a directory of that name drops the record.
      exists = attributes && attributes->isRegularFile;
    }
    if (exists) {
      files.push_back(record);
    } else {
      gone.push_back(record->filename);
    }
  }
  // Removals wait until the loop over the records is done.
  for (const auto& name : gone) kfiles_.removeKey(name);
  // stable_sort keeps catalogue order among names that are equal without regard to case.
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
  // An invalid name is ignored rather than raised, and the result of removeItem is not checked.
  if (!FileNameValidator::isValid(name)) return;
  FileSystem::removeItem(joinPath(dataDir_, name));
}

// ---- Opening ----

namespace {

// A whole file read through one descriptor, with the snapshot of exactly those bytes.
struct FileContents {
  std::vector<uint8_t> bytes;
  FileSnapshot snapshot;
};

// fstat and read go through one descriptor, so the snapshot describes the very file whose bytes
// were read even if the path is replaced meanwhile. Directories and other non-regular files are
// refused. st_size only sizes the reservation: reading continues until read returns 0, and
// interrupted reads (EINTR) are retried.
FileContents readWholeFile(const std::string& path) {
  platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) raiseFailure(files::kIOError, files::kReadFile);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) raiseFailure(files::kIOError, files::kReadFile);
  FileContents contents;
  contents.bytes.reserve(static_cast<size_t>(st.st_size));
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) raiseFailure(files::kIOError, files::kReadFile);
    if (n == 0) break;
    contents.bytes.insert(contents.bytes.end(), buffer, buffer + n);
  }
  contents.snapshot = FileSnapshot::of(st, contents.bytes);
  return contents;
}

// stat follows symbolic links, so a link to a regular file counts; a missing path gives false.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr int kStatusOk = 200;
constexpr int kStatusUnauthorized = 401;

}  // namespace

// Reads the bytes once, lets the factory pick a reader from them, and loads with the password and
// key file; the snapshot comes from that same read, not a second look at the file. The progress
// callback is attached only around the load.
std::unique_ptr<KdbReader> FileManager::loadReader(const std::string& path, const platform::SecretText& password,
                                                   const std::optional<std::string>& keyFile,
                                                   std::optional<FileSnapshot>* snapshot) const {
  FileContents contents = readWholeFile(path);
  if (snapshot) *snapshot = contents.snapshot;
  WrapperNSData data(std::move(contents.bytes));
  std::unique_ptr<KdbReader> reader = KdbReaderFactory::newKdbReader(data);
  reader->setProgressReport(progressReport_);
  reader->load(data, password, keyFile);
  reader->setProgressReport(nullptr);
  return reader;
}

LoadedDatabase FileManager::loadLocalFile(const std::string& name, const platform::SecretText& password,
                                          const std::optional<std::string>& keyFile) const {
  std::string path = getFullFileName(name);
  ReplacementFile::removeStale(path);
  LoadedDatabase loaded;
  loaded.filename = name;
  // Without a given key file, the path beside the database plus ".key" is passed on; whether it
  // must exist is left to the reader.
  loaded.keyFile = keyFile ? *keyFile : path + kKeyFileExtension;
  loaded.reader = loadReader(path, password, loaded.keyFile, &loaded.snapshot);
  loaded.editable = true;
  return loaded;
}

LoadedDatabase FileManager::loadRemoteFile(const std::string& name, const std::string& url,
                                           const platform::SecretText& password, bool useCached,
                                           const RemoteCredentials& credentials,
                                           const std::optional<std::string>& keyFile) const {
  LoadedDatabase loaded;
  loaded.filename = name;
  // The paired key file is looked up beside the local name, not beside the cache file.
  loaded.keyFile = keyFile ? *keyFile : getFullFileName(name) + kKeyFileExtension;
  loaded.editable = false;
  const std::string cache = getTempFileNameFromURL(url);
  // The cache is used only when it is a regular file. No snapshot is taken, since the result is
  // not editable and prepareSave refuses to write it.
  if (useCached && isRegularFile(cache)) {
    loaded.reader = loadReader(cache, password, loaded.keyFile, nullptr);
    return loaded;
  }

  // The body goes to a file of the HTTP client's beside the partial name in
  // the data folder; the cached copy is replaced only by a complete answer that opens.
  const std::string partial = cache + ".tmp";
  auto request = HttpRequest::requestWithURL(url);
  request->setDownloadDestinationPath(partial);
  if (!credentials.username.empty()) request->setUsername(credentials.username);
  if (!credentials.password.empty()) request->setPassword(credentials.password.view());
  if (!credentials.domain.empty()) request->setDomain(credentials.domain);
  request->startSynchronous();
  int status = request->responseStatusCode();
  // All three must hold: status 200, no client error, and a regular file at the partial path.
  bool complete = status == kStatusOk && !request->error() && isRegularFile(partial);
  // Unlinks the partial file on every exit, thrown or returned, until keep is set after the
  // rename; it holds a reference to `partial`, which is declared earlier and so still alive when
  // the destructor runs.
  struct PartialRemover {
    const std::string& path;
    bool keep = false;
    ~PartialRemover() {
      if (!keep) ::unlink(path.c_str());
    }
  } remover{partial};
  // 401 is tested before the general check so that a refused login is reported apart from other
  // failed downloads.
  if (status == kStatusUnauthorized) raiseFailure(files::kRemoteAuthenticationError);
  if (!complete) raiseFailure(files::kDownloadError);
  ::chmod(partial.c_str(), 0600);
  // A body that is no database at all is a failed download; past that, the reader's failures are the file's.
  try {
    // Only the format check's KdbFailure becomes DownloadError; failures of the load below, such
    // as a wrong password, pass through unchanged and still remove the partial file.
    requireDatabase(partial);
  } catch (const KdbFailure&) {
    raiseFailure(files::kDownloadError);
  }
  loaded.reader = loadReader(partial, password, loaded.keyFile, nullptr);
  // rename replaces the cached copy in one step; when it fails, the old cache stays and the
  // partial file is removed.
  if (::rename(partial.c_str(), cache.c_str()) != 0) raiseFailure(files::kIOError, files::kMoveFile);
  remover.keep = true;
  syncFolderOf(cache);
  return loaded;
}

// The composite key is taken from the reader before the reader is moved into reader_, because
// loaded.reader is empty after the move. A freshly adopted database starts clean.
KdbTree* FileManager::adopt(LoadedDatabase loaded) {
  filename_ = std::move(loaded.filename);
  keyFile_ = std::move(loaded.keyFile);
  snapshot_ = loaded.snapshot;
  editable_ = loaded.editable;
  compositeKey_ = loaded.reader->compositeKey();
  reader_ = std::move(loaded.reader);
  dirty_ = false;
  return reader_->getKdbTree();
}

// filename_ and keyFile_ are left as they were, so _filename() still names the file whose open
// failed.
void FileManager::abandonOpen() {
  reader_.reset();
  compositeKey_ = CompositeKey();
  snapshot_.reset();
  dirty_ = false;
  editable_ = false;
}

KdbTree* FileManager::readFile(const std::string& name, const platform::SecretText& password,
                               const std::optional<std::string>& keyFile) {
  // Set before loading so that, after a failure, filename_ holds the name that was tried.
  filename_ = name;
  try {
    return adopt(loadLocalFile(name, password, keyFile));
  } catch (...) {
    abandonOpen();
    throw;
  }
}

KdbTree* FileManager::readRemoteFile(const std::string& name, const platform::SecretText& password, bool useCached,
                                     const RemoteCredentials& credentials, const std::optional<std::string>& keyFile) {
  filename_ = name;
  try {
    auto url = getURLForRemoteFile(name);
    // Raised inside the try, so an unregistered name also closes the database that was open.
    if (!url) raiseFailure(files::kDownloadError);
    return adopt(loadRemoteFile(name, *url, password, useCached, credentials, keyFile));
  } catch (...) {
    abandonOpen();
    throw;
  }
}

// ---- The open database ----

KdbTree* FileManager::tree() const { return reader_ ? reader_->getKdbTree() : nullptr; }

void FileManager::set_kdbReader(std::unique_ptr<KdbReader> reader) {
  if (!reader) {
    abandonOpen();
    return;
  }
  compositeKey_ = reader->compositeKey();
  reader_ = std::move(reader);
  // With no snapshot, prepareSave treats the file on disk as unchanged and writes no conflict
  // copy; filename_, keyFile_ and editable_ keep their values.
  snapshot_.reset();
  dirty_ = false;
}

const KdbReader& FileManager::openReader() const {
  // No open database is a programming error here, not a KdbFailure.
  if (!reader_) throw std::logic_error("FileManager: no database is open");
  return *reader_;
}

KdbFormat FileManager::format() const { return openReader().format(); }

// Kdbx3 and Kdbx4 both give 2.
int FileManager::getKDBVersion() const { return format() == KdbFormat::Kdb1 ? 1 : 2; }

bool FileManager::matchesCompositeKey(const platform::SecretText& password,
                                      const std::optional<std::string>& keyFile) const {
  // A nullopt argument falls back to the key file the database was opened with; the candidate key
  // is built through the open reader and compared, and no member changes.
  return openReader().makeCompositeKey(password, keyFile ? keyFile : keyFile_).equals(compositeKey_);
}

CompositeKey FileManager::makeCompositeKey(const platform::SecretText& password,
                                           const std::optional<std::string>& keyFile) const {
  return openReader().makeCompositeKey(password, keyFile);
}

CompositeKey FileManager::setCompositeKey(CompositeKey key) {
  // Called only for its throw, so nothing changes when no database is open.
  openReader();
  CompositeKey previous = std::move(compositeKey_);
  compositeKey_ = std::move(key);
  dirty_ = true;
  return previous;
}

// Unlike setCompositeKey, this leaves dirty_ as it is.
void FileManager::restoreCompositeKey(CompositeKey key) { compositeKey_ = std::move(key); }

// ---- Saving ----

namespace {

std::string twoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// "NAME (conflict YYYY-MM-DD HH-MM-SS).EXT" in local time, with " 2", " 3", ...
// inside the parentheses when that name is taken; the name part is shortened
// (at a character boundary) so the whole stays within the name limit.
std::string conflictName(const std::string& name, platform::Date now, int attempt) {
  // The extension starts at the last dot: "a.b.kdbx" gives stem "a.b" and ".kdbx".
  auto dot = name.rfind('.');
  std::string stem = name.substr(0, dot);
  std::string extension = name.substr(dot);
  platform::DateComponents c = platform::localComponents(now);
  // With a four-digit year the tag is 31 bytes: 11 for " (conflict ", 10 for the date, 1 space, 8
  // for the time and 1 for ")"; attempt 2 and later add a space and the number.
  std::string tag = " (conflict " + std::to_string(c.year) + "-" + twoDigits(c.month) + "-" + twoDigits(c.day) + " " +
                    twoDigits(c.hour) + "-" + twoDigits(c.minute) + "-" + twoDigits(c.second) +
                    (attempt > 1 ? " " + std::to_string(attempt) : "") + ")";
  // For ".kdbx" and attempt 1, the stem gets kMaxNameBytes minus 36 bytes.
  size_t room = FileNameValidator::kMaxNameBytes - tag.size() - extension.size();
  if (stem.size() > room) {
    stem.resize(room);
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
    if (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0x80)) stem.pop_back();
  }
  return stem + tag + extension;
}

}  // namespace

FileManager::PreparedSave FileManager::prepareSave() const {
  PreparedSave prepared;
  // A clean database writes nothing; the result holds only the current name, with its outcome left
  // at its default.
  if (!dirty_) {
    prepared.result.savedFilename = filename_;
    return prepared;
  }
  const KdbReader& reader = openReader();
  // Checked only after the dirty test, so a clean read-only database returns without raising.
  if (!editable_) throw std::logic_error("FileManager: the open database is not editable");
  KdbTree& tree = *reader.getKdbTree();
  const std::string path = getFullFileName(filename_);

  std::string targetName = filename_;
  // A conflict needs both a snapshot from the open and a file on disk that no longer matches it.
  bool conflict = snapshot_ && !snapshot_->matchesFileAt(path);
  if (conflict) {
    platform::Date now = platform::Date::now();
    // One time serves every attempt, and the loop stops at the first free name; if attempts 1 to
    // 99 are all taken, targetName stays at the 99th.
    for (int attempt = 1; attempt < 100; ++attempt) {
      targetName = conflictName(filename_, now, attempt);
      if (!FileSystem::fileExistsAtPath(getFullFileName(targetName))) break;
    }
  }
  const std::string target = getFullFileName(targetName);

  std::unique_ptr<KdbWriter> writer = reader.writer();
  writer->setProgressReport(progressReport_);
  // The writer comes from the open reader, so the file keeps its format.
  std::vector<uint8_t> bytes = writer->serialize(tree, compositeKey_);
  writer->setProgressReport(nullptr);

  ReplacementFile file(target);
  // A conflict copy is new and gets 0600; a replacement keeps the permission bits of the file it
  // replaces.
  file.setMode(conflict ? 0600 : modeForReplacing(path));
  file.write(bytes);
  file.finish();
  // The written bytes are read back and compared before commit is called, so a file that does not
  // read back as the same tree raises instead of being committed.
  verifySavedFile(file.path(), tree, *writer);
  file.commit(conflict);

  // Built from the bytes just written, so the next save compares against this content.
  prepared.snapshot = FileSnapshot::of(target, bytes);
  if (conflict) {
    copyKeyFileForConflict(path, target);
    prepared.result.outcome = SaveResult::Outcome::SavedToConflictCopy;
    // Names the file that changed on disk; savedFilename names the conflict copy.
    prepared.result.changedFilename = filename_;
  } else {
    prepared.result.outcome = SaveResult::Outcome::Saved;
  }
  prepared.result.savedFilename = targetName;
  return prepared;
}

// Loads the written file with the writer's transformed key rather than the composite key, then
// compares trees. Any std::exception while reading becomes SaveVerification/Unreadable; a tree
// difference is logged and becomes SaveVerification/TreeDiffers.
void FileManager::verifySavedFile(const std::string& path, const KdbTree& tree, const KdbWriter& writer) const {
  FileContents written = readWholeFile(path);
  WrapperNSData data(std::move(written.bytes));
  std::unique_ptr<KdbReader> check;
  try {
    check = KdbReaderFactory::newKdbReader(data);
    check->loadWithTransformedKey(data, writer.transformedKey());
  } catch (const std::exception& e) {
    platform::logf("FileManager|save not readable: %s", e.what());
    raiseFailure(files::kSaveVerification, files::kUnreadable);
  }
  if (auto difference = TreeComparison::firstDifference(tree, *check->getKdbTree())) {
    platform::logf("FileManager|save differs: %s", difference->c_str());
    raiseFailure(files::kSaveVerification, files::kTreeDiffers);
  }
}

void FileManager::copyKeyFileForConflict(const std::string& original, const std::string& sibling) const {
  // A database opened with the key file beside it keeps that pairing in its conflict copy.
  const std::string key = original + kKeyFileExtension;
  // Copies only when the database was opened with exactly the key file beside it and that path is
  // a regular file.
  if (!keyFile_ || *keyFile_ != key || !isRegularFile(key)) return;
  try {
    ReplacementFile copy(sibling + kKeyFileExtension);
    copy.copyFrom(key);
    copy.setMode(0600);
    copy.commit(true);
  } catch (const NamedException&) {
    platform::log("FileManager|key file not copied beside the conflict copy");
  }
}

SaveResult FileManager::commitSave(PreparedSave prepared) {
  // Recorded first, so even a nothing-to-save result is what lastSaveResult() returns.
  lastSaveResult_ = prepared.result;
  if (prepared.result.outcome == SaveResult::Outcome::NothingToSave) return lastSaveResult_;
  const std::string& saved = prepared.result.savedFilename;
  if (prepared.result.outcome == SaveResult::Outcome::SavedToConflictCopy) {
    // The key file follows the database to the conflict copy only when it was the paired one
    // beside the old name; a key file chosen elsewhere stays.
    if (keyFile_ && *keyFile_ == getFullFileName(filename_) + kKeyFileExtension) {
      keyFile_ = getFullFileName(saved) + kKeyFileExtension;
    }
    // Later saves go to the conflict copy, not to the file that changed on disk.
    filename_ = saved;
  }
  snapshot_ = prepared.snapshot;
  dirty_ = false;
  addActionInQueue("upload|" + saved);
  auto record = kfiles_.objectForKey(saved, true);
  // The record of the saved name, created when missing, goes from version 4 to 5, for example, and
  // is marked not synchronised.
  record->version += 1;
  record->isSynchronized = false;
  kfiles_.save();
  return lastSaveResult_;
}

SaveResult FileManager::save() { return commitSave(prepareSave()); }

SaveResult FileManager::saveWithCompositeKey(CompositeKey key) {
  bool wasDirty = dirty_;
  // setCompositeKey marks the database dirty, so the save writes even without other changes.
  CompositeKey previous = setCompositeKey(std::move(key));
  try {
    return save();
  } catch (...) {
    // A failed save puts back the old key and the dirty flag as they were before the call.
    compositeKey_ = std::move(previous);
    dirty_ = wasDirty;
    throw;
  }
}

// ---- Creating, importing, renaming, deleting ----

namespace {

}  // namespace

// Derives the composite key, serializes a fresh tree with the format's writer, writes it through
// ReplacementFile keeping any old file's permission bits, and records the name in the catalogue;
// the new database is not opened.
void FileManager::newDatabaseFile(KdbFormat format, const std::string& name, const platform::SecretText& password,
                                  const std::optional<std::string>& keyFile, bool overwrite) {
  const std::string path = getFullFileName(name);
  // This raises before any key derivation or serialization.
  if (!overwrite && FileSystem::fileExistsAtPath(path)) raiseFailure(files::kIOError, files::kFileExists);
  // Without a key file named, the one beside the file takes part when it exists, as it will when the file is opened.
  CompositeKey key = CompositeKey::make(format, password, keyFile ? keyFile : path + kKeyFileExtension);
  std::unique_ptr<KdbTree> tree = newKdbTree(format);
  std::unique_ptr<KdbWriter> writer = newKdbWriter(format);
  writer->setProgressReport(progressReport_);
  std::vector<uint8_t> bytes = writer->serialize(*tree, key);
  ReplacementFile file(path);
  file.setMode(modeForReplacing(path));
  file.write(bytes);
  file.commit(!overwrite);
  recordNewContent(name);
}

void FileManager::newKdb3File(const std::string& name, const platform::SecretText& password,
                              const std::optional<std::string>& keyFile, bool overwrite) {
  newDatabaseFile(KdbFormat::Kdb1, name, password, keyFile, overwrite);
}

void FileManager::newKdbxFile(const std::string& name, const platform::SecretText& password,
                              const std::optional<std::string>& keyFile, bool overwrite) {
  newDatabaseFile(KdbFormat::Kdbx3, name, password, keyFile, overwrite);
}

void FileManager::newKdbx4File(const std::string& name, const platform::SecretText& password,
                               const std::optional<std::string>& keyFile, bool overwrite) {
  newDatabaseFile(KdbFormat::Kdbx4, name, password, keyFile, overwrite);
}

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
  // Without a name, the source's last path component is used; getFullFileName checks that name
  // before the source is looked at.
  std::string target = name.value_or(lastPathComponent(sourcePath));
  std::string path = getFullFileName(target);
  // Only a regular file is imported; a missing source raises IOError/ReadFile.
  if (!isRegularFile(sourcePath)) raiseFailure(files::kIOError, files::kReadFile);
  ReplacementFile copy(path);
  copy.copyFrom(sourcePath);
  copy.setMode(modeForReplacing(path));
  copy.finish();
  // The copy, not the source, is checked: it is what goes into place.
  requireDatabase(copy.path());
  // Reached only when the copy passed the database check.
  copy.commit();
  recordNewContent(target);
  return target;
}

std::string FileManager::adoptUploadedFile(const std::string& temporaryPath, const std::string& name) {
  std::string path = getFullFileName(name);
  platform::FileDescriptor upload(::open(temporaryPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!upload || !isRegularFile(temporaryPath)) raiseFailure(files::kIOError, files::kReadFile);
  // On disk before it takes the name, so that a crash leaves the old file or the whole new one.
  if (::fsync(upload.get()) != 0) raiseFailure(files::kIOError, files::kWriteFile);
  upload.reset();
  // rename replaces any existing file of that name in one step.
  if (::rename(temporaryPath.c_str(), path.c_str()) != 0) raiseFailure(files::kIOError, files::kMoveFile);
  syncFolderOf(path);
  recordNewContent(name);
  return name;
}

void FileManager::renameFile(const std::string& oldName, const std::string& newName) {
  // Both names are validated before the same-name shortcut, so a bad name raises even when old and
  // new are equal.
  std::string from = getFullFileName(oldName);
  std::string to = getFullFileName(newName);
  if (oldName == newName) return;
  renameNoReplace(from, to);
  std::string oldKey = from + kKeyFileExtension;
  if (isRegularFile(oldKey)) {
    try {
      // If the key file cannot follow, the database is renamed back before the failure is
      // rethrown, so the pair stays together under the old name.
      renameNoReplace(oldKey, to + kKeyFileExtension);
    } catch (...) {
      ::rename(to.c_str(), from.c_str());
      syncFolderOf(from);
      throw;
    }
  }
  // Any record of the new name is a tombstone or a leftover: the moved record takes its place.
  kfiles_.removeKey(newName);
  // The old record is renamed in place; with no old record, a fresh one is created under the new
  // name.
  if (auto record = kfiles_.objectForKey(oldName, false)) {
    record->filename = newName;
  } else {
    kfiles_.objectForKey(newName, true);
  }
  kfiles_.save();
  // The open database follows its file.
  if (filename_ == oldName) filename_ = newName;
}

FileManager::Deletion FileManager::deleteFile(const std::string& name) {
  std::string path = getFullFileName(name);
  auto record = kfiles_.objectForKey(name, false);
  // A record with isDropbox is tombstoned and the file stays on disk; isDeleted keeps it out of
  // getKDBFiles.
  if (record && record->isDropbox) {
    record->isDropbox = false;
    record->isDeleted = true;
    record->version = 0;
    kfiles_.save();
    return Deletion::Tombstoned;
  }
  // A file already gone (ENOENT) is not an error, so its record is still removed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) raiseFailure(files::kIOError, files::kWriteFile);
  // The key file is paired by name: left behind it would join the key of the next file of that name.
  ::unlink((path + kKeyFileExtension).c_str());
  syncFolderOf(path);
  kfiles_.removeKey(name);
  kfiles_.save();
  return Deletion::Removed;
}

}  // namespace corvane

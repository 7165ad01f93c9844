/*
 * Keeps the local data directory and a folder on Dropbox in step. startPass asks for the folder
 * listing with the last hash, and the answer (loadedMetadata or metadataUnchangedAtPath) runs
 * runPass. runPass decides each listed file and then each local database file, starting downloads,
 * uploads or remote deletions through a lazily made DropboxRestClient whose delegate callbacks
 * finish them. Per-file state lives in the KFile records (version, baseRevision, remoteFilename,
 * isSynchronized, isDeleted) and is saved after each change. Work in flight sits in transfers_,
 * deletions_, pendingFileMetadata_ and uploadVersions_, which isIdle reads to drive the activity
 * signal; unlinking the session clears all of it.
 */
#include "dropbox/DropboxFolderSync.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "dropbox/DropboxErrors.h"
#include "files/FileManager.h"
#include "files/FileNameValidator.h"
#include "files/KFileList.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace corvane {

namespace {

std::string lower(std::string text) {
  // ASCII lower-casing byte by byte; Dropbox paths are compared without regard to letter case
  // through it.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// "/Docs/db.kdbx" gives "db.kdbx"; a path without a slash is returned whole.
std::string lastComponent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path) {
  // "/Docs/db" gives "/Docs", "/db" gives "/", and "db" gives "" (which matches no valid folder).
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// False when either file cannot be read, so unreadable files never count as identical.
bool sameBytes(const std::string& a, const std::string& b) {
  auto x = platform::FileSystem::contentsAtPath(a);
  auto y = platform::FileSystem::contentsAtPath(b);
  return x && y && *x == *y;
}

}  // namespace

DropboxFolderSync::DropboxFolderSync(FileManager& fileManager, std::shared_ptr<DropboxSession> session,
                                     DropboxConfiguration configuration, platform::UserDefaults& settings)
    : fileManager_(fileManager),
      session_(std::move(session)),
      configuration_(std::move(configuration)),
      settings_(settings) {
  // Another account may be linked next: nothing known about this one may
  // decide what happens to local files then.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kDropboxSessionDidUnlinkNotification, nullptr, [this](const platform::Notification&) {
        // Everything in flight and every cached listing belongs to the old account and is dropped
        // before the catalogue is reset and saved.
        client_.reset();
        transfers_.clear();
        deletions_.clear();
        pendingFileMetadata_.clear();
        uploadVersions_.clear();
        listingPending_ = false;
        filesHash_.clear();
        lastListing_.reset();
        resetBookkeeping(fileManager_._kfiles());
        saveCatalogue();
        updateActivity();
      });
}

DropboxFolderSync::~DropboxFolderSync() {
  // Removed first, so the unlink callback, which captures this, cannot run on a destroyed object.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  client_.reset();
  // Downloads cancelled by the client leave their staging files behind.
  for (const auto& [path, transfer] : transfers_) {
    // Upload entries are keyed by the user's own file and have no staging file, so only download
    // staging files are removed.
    if (transfer.kind != TransferKind::Upload) std::remove(transfer.stagingPath.c_str());
  }
}

std::optional<std::string> DropboxFolderSync::validFolder(const std::string& setting) {
  // A usable folder starts with '/' and has at least one character after it. Every part between
  // slashes must be non-empty, not "." or "..", and free of control characters. "/a//b" and "/a/"
  // are refused: the first has an empty middle part, and for the second the loop reaches start ==
  // size and finds an empty final part.
  if (setting.size() < 2 || setting[0] != '/') return std::nullopt;
  size_t start = 1;
  while (start <= setting.size()) {
    size_t end = setting.find('/', start);
    if (end == std::string::npos) end = setting.size();
    const std::string part = setting.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    for (unsigned char c : part) {
      if (c < 0x20 || c == 0x7F) return std::nullopt;
    }
    start = end + 1;
  }
  return setting;
}

std::optional<std::string> DropboxFolderSync::folder() const {
  // A missing setting falls back to the default, which must pass the same check.
  return validFolder(settings_.stringForKey(kDropboxFolderKey).value_or(kDropboxDefaultFolder));
}

std::string DropboxFolderSync::conflictName(const std::string& name, int64_t revision) {
  // Splits at the last dot: "db.kdbx" with revision 12 gives "db (conflict r12).kdbx", and a name
  // without a dot gets the suffix at its end.
  auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  return stem + " (conflict r" + std::to_string(revision) + ")" + extension;
}

void DropboxFolderSync::resetBookkeeping(KFileList& files) {
  // Every record forgets its server revision and sync state, so the next pass treats each file as
  // never synchronised.
  for (const auto& record : files.KFiles()) {
    record->baseRevision.reset();
    record->remoteFilename.reset();
    record->isSynchronized = false;
    if (!record->isDeleted) continue;
    // A deletion the server never confirmed concerns the old account or folder.
    record->isDeleted = false;
    record->isDropbox = false;
  }
}

DropboxRestClient& DropboxFolderSync::client() {
  // Made on first use, and again after an unlink has reset it; the delegate routes every answer
  // back to this object.
  if (!client_) {
    client_ = std::make_unique<DropboxRestClient>(session_, configuration_);
    client_->setDelegate(this);
  }
  return *client_;
}

bool DropboxFolderSync::isIdle() const { return !listingPending_ && transfers_.empty() && deletions_.empty() && pendingFileMetadata_.empty(); }

std::string DropboxFolderSync::localPath(const std::string& name) const { return join(fileManager_.dataDir(), name); }

bool DropboxFolderSync::busy(const std::string& name) const {
  // A file is busy while a transfer reads or writes it (including the copy name of a conflict
  // download) or while its uploaded revision is still being asked for. Busy files are skipped by
  // the pass.
  for (const auto& [path, t] : transfers_) {
    if (t.name == name || t.targetName == name) return true;
  }
  return uploadVersions_.count(name) > 0;
}

std::optional<std::pair<int64_t, int64_t>> DropboxFolderSync::stamp(const std::string& name) const {
  // Size and modification time in nanoseconds; nullopt when the file cannot be stat'ed, so two
  // missing files compare equal.
  struct stat info {};
  if (::stat(localPath(name).c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(static_cast<int64_t>(info.st_size),
                        static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
}

std::optional<int64_t> DropboxFolderSync::baseFor(const KFile& record, const std::string& folder) const {
  // The base revision counts only when the record was last synchronised at folder/filename, letter
  // case aside.
  if (!record.baseRevision || !record.remoteFilename) return std::nullopt;
  // Records synchronised with another folder know nothing about this one.
  if (!equalsIgnoringCase(*record.remoteFilename, join(folder, record.filename))) return std::nullopt;
  return record.baseRevision;
}

void DropboxFolderSync::event(const std::string& line) {
  platform::log(line);
  if (listener_) listener_->syncEvent(line);
}

void DropboxFolderSync::notice(const std::string& text) {
  if (listener_) listener_->showNotice(text);
}

void DropboxFolderSync::reload() {
  if (listener_) listener_->reloadList();
}

bool DropboxFolderSync::saveCatalogue() { return fileManager_._kfiles().save(); }

void DropboxFolderSync::updateActivity() {
  // The listener hears only changes between active and idle, not every call.
  bool active = !isIdle();
  if (active == activity_) return;
  activity_ = active;
  if (listener_) listener_->networkActivity(active);
}

// --- The pass ------------------------------------------------------------------------

void DropboxFolderSync::startPass() {
  // One listing at a time; an unlinked session starts nothing.
  if (!session_->isLinked() || listingPending_) return;
  auto current = folder();
  if (!current) {
    notice("The Dropbox folder setting is not a usable folder path");
    platform::log("Dropbox folder setting refused");
    return;
  }
  // The hash and cached listing describe one folder; after a change of setting they must not be
  // reused.
  if (!equalsIgnoringCase(hashFolder_, *current)) {
    filesHash_.clear();
    lastListing_.reset();
    hashFolder_ = *current;
  }
  platform::logf("(viewDidLoad) loadMetadata dropbox_folder (%s)", filesHash_.c_str());
  // This flag tells the answer callbacks that a folder listing is expected, as opposed to a
  // revision lookup for an upload.
  listingPending_ = true;
  client().loadMetadata(*current, filesHash_);
  updateActivity();
}

void DropboxFolderSync::loadedMetadata(DropboxRestClient&, const DropboxMetadata& metadata) {
  // One callback serves two kinds of answers: revision lookups for uploaded files, matched by
  // lower-cased path, and the folder listing.
  auto current = folder();
  const std::string key = lower(metadata.path());
  if (pendingFileMetadata_.erase(key)) {
    // The revision of a file just uploaded, asked for because the upload's
    // answer did not carry it.
    platform::logf("Loaded file %s (%s)", metadata.path().c_str(), filesHash_.c_str());
    const std::string name = lastComponent(metadata.path());
    auto started = uploadVersions_.find(name);
    // Only a file answer with a positive revision is recorded; in every case the lookup ends and
    // the name is no longer busy.
    if (started != uploadVersions_.end() && !metadata.isDirectory() && metadata.revision() > 0) {
      recordUploadedRevision(name, metadata.revision(), started->second);
    }
    if (started != uploadVersions_.end()) uploadVersions_.erase(started);
    updateActivity();
    reload();
    return;
  }
  // A listing answer that nobody is waiting for is ignored.
  if (!listingPending_) return;
  listingPending_ = false;
  platform::logf("Loaded file %s (%s)", metadata.path().c_str(), filesHash_.c_str());
  if (!current || !equalsIgnoringCase(metadata.path(), *current) || !equalsIgnoringCase(hashFolder_, *current)) {
    // An answer for a folder that is no longer the setting decides nothing.
    updateActivity();
    return;
  }
  // A folder that is missing or deleted on the server is created; the next pass lists it.
  if (!metadata.isDirectory() || metadata.isDeleted()) {
    platform::log("Dropbox_folder Non trouve");
    client().createFolder(*current);
    updateActivity();
    return;
  }
  if (!metadata.contents()) {
    // A folder answer without its items is no listing: nothing may be deleted on it.
    platform::log("Dropbox folder answer without a listing");
    updateActivity();
    return;
  }
  // Hash and listing are kept together so an "unchanged" answer can replay this listing.
  filesHash_ = metadata.hash();
  lastListing_ = *metadata.contents();
  runPass(*current, *lastListing_);
}

void DropboxFolderSync::metadataUnchangedAtPath(DropboxRestClient&, const std::string& path) {
  if (!listingPending_) return;
  listingPending_ = false;
  platform::log("Metadata unchanged!");
  auto current = folder();
  // The notice is shown only when replaying the listing started no transfer or deletion.
  size_t before = transfers_.size() + deletions_.size();
  // Nothing changed on the server, but local saves still go up.
  if (current && lastListing_ && equalsIgnoringCase(path, *current)) runPass(*current, *lastListing_);
  if (transfers_.size() + deletions_.size() == before) notice(kNoNewFileFoundNotice);
  updateActivity();
}

void DropboxFolderSync::loadMetadataFailedWithError(DropboxRestClient&, const platform::Error& error) {
  // With no listing pending, the failure is taken as that of revision lookups, and every
  // outstanding lookup is forgotten.
  if (!listingPending_) {
    pendingFileMetadata_.clear();
    updateActivity();
    return;
  }
  listingPending_ = false;
  platform::logf("Error loading metadata: %s (%d)", error.localizedDescription().c_str(), error.code());
  // A missing folder is made; a refused or unreadable answer changes nothing here.
  if (error.domain() == kDropboxErrorDomain && error.code() == 404) {
    if (auto current = folder()) client().createFolder(*current);
  }
  updateActivity();
}

void DropboxFolderSync::runPass(const std::string& folder, const std::vector<DropboxMetadata>& items) {
  // Listed files are decided first and the catalogue saved once; then the data directory, sorted
  // so the order does not depend on the file system, is walked for files the listing does not
  // hold.
  std::set<std::string> listedLowerNames;
  bool catalogueChanged = false;
  for (const DropboxMetadata& item : items) {
    const std::string name = lastComponent(item.path());
    // Only what sits directly in the folder, under a name that can be a
    // database file here, may become a local file.
    if (!equalsIgnoringCase(parentOf(item.path()), folder)) {
      platform::logf("Dropbox item outside the folder skipped: %s", item.path().c_str());
      continue;
    }
    if (item.isDirectory() || !FileNameValidator::isDatabaseFileName(name)) continue;
    if (!FileNameValidator::isValid(name)) {
      platform::logf("Dropbox item with an unusable name skipped: %s", item.path().c_str());
      continue;
    }
    // A deleted entry is not counted as listed, so a local copy is handled as unlisted.
    if (item.isDeleted()) continue;
    listedLowerNames.insert(lower(name));
    auto record = fileManager_._kfiles().objectForKey(name, true);
    // Listed files become Dropbox files, except those the user deleted here.
    if (!record->isDropbox && !record->isDeleted) {
      record->isDropbox = true;
      catalogueChanged = true;
    }
    decideListedFile(folder, item, name);
  }
  if (catalogueChanged) saveCatalogue();

  auto names = platform::FileSystem::contentsOfDirectory(fileManager_.dataDir());
  if (names) {
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
      if (!FileNameValidator::isDatabaseFileName(name) || !FileNameValidator::isValid(name)) continue;
      decideUnlistedFile(folder, name, listedLowerNames);
    }
  }
  updateActivity();
  reload();
}

void DropboxFolderSync::decideListedFile(const std::string& folder, const DropboxMetadata& item, const std::string& name) {
  auto record = fileManager_._kfiles().objectForKey(name, true);
  // A file with work in flight is left for a later pass.
  if (busy(name)) return;
  const int64_t r = item.revision();
  const std::optional<int64_t> base = baseFor(*record, folder);
  const bool exists = platform::FileSystem::fileExistsAtPath(localPath(name));

  if (record->isDeleted) {
    // The user deleted it here; the server copy goes too unless someone
    // changed it there since this device last saw it.
    if (base && *base == r && !deletions_.count(lower(item.path()))) {
      event("delete remote " + name + " (deleted here)");
      deletions_.insert(lower(item.path()));
      client().deletePath(item.path());
    }
    return;
  }
  // Comparing with the base: with base 5 and revision r 7, version 5 means only the server changed
  // (download), version 6 with r 5 means only here (upload), and version 6 with r 7 means both
  // (conflict copy). Without a base both count as changed.
  const bool localChanged = !base || record->version != *base;
  const bool serverChanged = !base || r != *base;
  if (!exists) {
    platform::logf("file not found: %s", localPath(name).c_str());
    // Without a base, or with a server change, a missing local file is (re)downloaded.
    if (base && localChanged && !serverChanged) {
      // Changed here and then deleted here: the deletion wins.
      event("delete remote " + name + " (deleted here)");
      deletions_.insert(lower(item.path()));
      client().deletePath(item.path());
      return;
    }
    startDownload(TransferKind::Download, name, name, item, "New file detected or erase locally");
    return;
  }
  if (!localChanged && !serverChanged) {
    // Already in step: the flag is set and saved only when it was not already true.
    if (!record->isSynchronized) {
      record->isSynchronized = true;
      saveCatalogue();
    }
    return;
  }
  if (!localChanged) {
    startDownload(TransferKind::Download, name, name, item, "Server file is newer");
    return;
  }
  if (!serverChanged) {
    startUpload(folder, name, "local file is newer");
    return;
  }
  // Both sides changed (or this file was never synchronised and the server
  // has one of the same name): keep both.
  const std::string copy = conflictName(name, r);
  // While the copy name is taken, the conflict stays undecided and nothing is done.
  if (platform::FileSystem::fileExistsAtPath(localPath(copy))) return;
  startDownload(TransferKind::ConflictCopy, name, copy, item, "changed here and on the server");
}

void DropboxFolderSync::decideUnlistedFile(const std::string& folder, const std::string& name,
                                           const std::set<std::string>& listedLowerNames) {
  auto record = fileManager_._kfiles().objectForKey(name, true);
  // A record never saved is persisted before it is decided on.
  if (record->wasNeverSaved) saveCatalogue();
  // Only Dropbox files the user has not deleted and that are not busy are decided here.
  if (!record->isDropbox || record->isDeleted || busy(name)) return;
  // The listing's own decision applies.
  if (listedLowerNames.count(lower(name))) {
    // Listed under this name or another letter case of it (the server keeps
    // one file for both): decided with the listing, never uploaded over it.
    return;
  }
  const std::optional<int64_t> base = baseFor(*record, folder);
  // A base means the file was on the server in this folder and is now gone from the listing.
  if (base) {
    if (record->version == *base) {
      // Removed from the folder elsewhere, unchanged here since: follow.
      event("delete local " + name + " (removed from the Dropbox folder)");
      fileManager_._kfiles().removeKey(name);
      saveCatalogue();
      fileManager_.deleteLocalFile(name);
      return;
    }
    // Removed elsewhere but changed here: the local edits go up as a new file.
    record->baseRevision.reset();
    startUpload(folder, name, "removed from the Dropbox folder, changed here");
    return;
  }
  startUpload(folder, name, "new file");
}

void DropboxFolderSync::startDownload(TransferKind kind, const std::string& name, const std::string& targetName,
                                      const DropboxMetadata& item, const std::string& reason) {
  // Version and stamp at start let finishDownload tell whether the local file changed meanwhile.
  auto record = fileManager_._kfiles().objectForKey(name, true);
  Transfer t;
  t.kind = kind;
  t.name = name;
  t.remotePath = item.path();
  t.revision = item.revision();
  t.versionAtStart = record->version;
  t.localStamp = stamp(name);
  t.targetName = targetName;
  // A hidden file beside the target, so the finished download can be renamed into place within one
  // directory.
  t.stagingPath = join(fileManager_.dataDir(), "." + targetName + ".incoming");
  platform::logf("Download file: %s :%lld < %lld (%s)", item.path().c_str(), static_cast<long long>(record->version),
                 static_cast<long long>(item.revision()), reason.c_str());
  event((kind == TransferKind::ConflictCopy ? "conflict " + name + ": download the Dropbox copy as " + targetName
                                            : "download " + name) +
        " (r" + std::to_string(item.revision()) + ", " + reason + ")");
  // A plain download is about to replace the local copy, so it stops counting as synchronised; a
  // conflict copy leaves the file alone.
  if (kind == TransferKind::Download && record->isSynchronized) {
    record->isSynchronized = false;
    saveCatalogue();
  }
  // Kept before the move, since t is moved into the map; the map key is the path loadedFile
  // reports.
  const std::string staging = t.stagingPath;
  transfers_[staging] = std::move(t);
  client().loadFile(item.path(), staging);
}

void DropboxFolderSync::startUpload(const std::string& folder, const std::string& name, const std::string& reason) {
  auto record = fileManager_._kfiles().objectForKey(name, true);
  platform::logf("Upload file: %s :%lld", join(folder, name).c_str(), static_cast<long long>(record->version));
  event("upload " + name + " (" + reason + ")");
  // Marked unsynchronised and saved before the upload starts.
  record->isSynchronized = false;
  saveCatalogue();
  Transfer t;
  t.kind = TransferKind::Upload;
  t.name = name;
  t.targetName = name;
  t.remotePath = join(folder, name);
  t.versionAtStart = record->version;
  const std::string source = localPath(name);
  // Keyed by the local path, which uploadedFile receives and upload failures carry as sourcePath.
  transfers_[source] = std::move(t);
  FileManager::addActionInQueue("upload|" + source);
  client().uploadFile(name, folder, source);
}

// --- Transfers finishing -------------------------------------------------------------

void DropboxFolderSync::loadProgress(DropboxRestClient&, double, const std::string&) { updateActivity(); }

void DropboxFolderSync::loadedFile(DropboxRestClient&, const std::string& destinationPath) {
  // Answers for transfers no longer known (for example, after an unlink) are ignored.
  auto it = transfers_.find(destinationPath);
  if (it == transfers_.end()) return;
  // Taken out of the map before finishing, so the file no longer counts as busy.
  Transfer transfer = std::move(it->second);
  transfers_.erase(it);
  if (transfer.kind == TransferKind::ConflictCopy) {
    finishConflictCopy(transfer);
  } else {
    finishDownload(transfer);
  }
  // After a successful placement the staging file is gone, so this removes only what a refused or
  // failed placement left.
  std::remove(transfer.stagingPath.c_str());
  updateActivity();
  reload();
}

void DropboxFolderSync::finishDownload(const Transfer& t) {
  auto record = fileManager_._kfiles().objectForKey(t.name, true);
  auto current = folder();
  // With no usable folder nothing is recorded, and the caller discards the download.
  if (!current) return;
  // A deletion here, a save through the app, or a size or time change on disk all count as a local
  // change during the download.
  if (record->isDeleted || record->version != t.versionAtStart || stamp(t.name) != t.localStamp) {
    // The local file changed while the download ran: keep both.
    const std::string copy = conflictName(t.name, t.revision);
    // When the copy name is taken or the move fails, the download is simply discarded.
    if (!platform::FileSystem::fileExistsAtPath(localPath(copy)) &&
        platform::FileSystem::moveItem(t.stagingPath, localPath(copy))) {
      auto copyRecord = fileManager_._kfiles().objectForKey(copy, true);
      copyRecord->isDropbox = true;
      saveCatalogue();
      event("conflict " + t.name + ": changed here during the download; the Dropbox copy is kept as " + copy);
      notice("Conflict: the Dropbox copy of " + t.name + " is kept as " + copy);
    }
    return;
  }
  // rename replaces the local file in one step; both paths are in the data directory.
  if (::rename(t.stagingPath.c_str(), localPath(t.name).c_str()) != 0) {
    event("download failed " + t.name + ": the file cannot be put in place");
    return;
  }
  // Only now does the local copy correspond to the server's revision.
  record->isDropbox = true;
  record->version = t.revision;
  record->baseRevision = t.revision;
  record->remoteFilename = join(*current, t.name);
  record->isSynchronized = true;
  saveCatalogue();
  event("downloaded " + t.name + " (r" + std::to_string(t.revision) + ")");
}

void DropboxFolderSync::finishConflictCopy(const Transfer& t) {
  auto record = fileManager_._kfiles().objectForKey(t.name, true);
  auto current = folder();
  if (!current) return;
  // The bytes are compared only when the local file is unchanged since the download began.
  if (record->version == t.versionAtStart && stamp(t.name) == t.localStamp && sameBytes(t.stagingPath, localPath(t.name))) {
    // Both sides hold the same bytes: nothing to keep twice.
    record->version = t.revision;
    record->baseRevision = t.revision;
    record->remoteFilename = join(*current, t.name);
    record->isSynchronized = true;
    saveCatalogue();
    event("in step " + t.name + " (same content as r" + std::to_string(t.revision) + ")");
    return;
  }
  // The copy name is taken or the move failed: nothing is recorded and the next pass decides
  // again.
  if (platform::FileSystem::fileExistsAtPath(localPath(t.targetName)) ||
      !platform::FileSystem::moveItem(t.stagingPath, localPath(t.targetName))) {
    return;
  }
  // The copy joins the folder under its own name; the local file, which now
  // has seen revision r (its content is beside it), goes up on a later pass.
  auto copyRecord = fileManager_._kfiles().objectForKey(t.targetName, true);
  copyRecord->isDropbox = true;
  copyRecord->isSynchronized = false;
  // With base r the server side counts as unchanged. The version is bumped only when it equals r:
  // with version 7 and r 7 it becomes 8, so the next pass uploads the local file. Any other
  // version already differs from r.
  record->baseRevision = t.revision;
  record->remoteFilename = join(*current, t.name);
  if (record->version == t.revision) record->version = t.revision + 1;
  record->isSynchronized = false;
  saveCatalogue();
  event("conflict " + t.name + ": both changed; the Dropbox copy r" + std::to_string(t.revision) + " is kept as " +
        t.targetName);
  notice("Conflict: " + t.name + " changed here and on Dropbox; the Dropbox copy is kept as " + t.targetName);
}

void DropboxFolderSync::loadFileFailedWithError(DropboxRestClient&, const platform::Error& error) {
  // Failures are matched by destination path; one without that detail is ignored.
  auto destination = error.userInfo().find(kDropboxUserInfoDestinationPath);
  if (destination == error.userInfo().end()) return;
  auto it = transfers_.find(destination->second);
  if (it == transfers_.end()) return;
  // Nothing is recorded: the next pass decides again.
  event("download failed " + it->second.name + ": " + error.localizedDescription());
  std::remove(it->second.stagingPath.c_str());
  transfers_.erase(it);
  updateActivity();
  reload();
}

void DropboxFolderSync::uploadedFile(DropboxRestClient&, const std::string& sourcePath,
                                     const std::optional<DropboxMetadata>& answer) {
  auto it = transfers_.find(sourcePath);
  if (it == transfers_.end()) return;
  Transfer t = std::move(it->second);
  transfers_.erase(it);
  FileManager::removeActionInQueue("upload|" + sourcePath);
  auto current = folder();
  auto record = fileManager_._kfiles().objectForKey(t.name, true);
  record->isDropbox = true;
  if (current) record->remoteFilename = join(*current, t.name);
  // The answer is used only when it names the uploaded file itself with a positive revision.
  if (answer && !answer->isDirectory() && equalsIgnoringCase(answer->path(), t.remotePath) && answer->revision() > 0) {
    recordUploadedRevision(t.name, answer->revision(), t.versionAtStart);
  } else {
    // The revision is asked for; until it arrives the file counts as changed here.
    uploadVersions_[t.name] = t.versionAtStart;
    pendingFileMetadata_.insert(lower(t.remotePath));
    client().loadMetadata(t.remotePath, std::nullopt);
    saveCatalogue();
  }
  event("uploaded " + t.name);
  updateActivity();
  reload();
}

void DropboxFolderSync::recordUploadedRevision(const std::string& name, int64_t revision, int64_t versionAtStart) {
  auto record = fileManager_._kfiles().objectForKey(name, true);
  // Saves made while the upload ran stay ahead of the new revision.
  const int64_t savedSince = record->version - versionAtStart;
  record->baseRevision = revision;
  record->version = revision + std::max<int64_t>(savedSince, 0);
  record->isSynchronized = savedSince <= 0;
  saveCatalogue();
}

void DropboxFolderSync::uploadFileFailedWithError(DropboxRestClient&, const platform::Error& error) {
  // Matched by source path; nothing is recorded, so the next pass decides again.
  auto source = error.userInfo().find(kDropboxUserInfoSourcePath);
  if (source == error.userInfo().end()) return;
  auto it = transfers_.find(source->second);
  if (it == transfers_.end()) return;
  event("upload failed " + it->second.name + ": " + error.localizedDescription());
  transfers_.erase(it);
  updateActivity();
  reload();
}

// --- Deleting and renaming -------------------------------------------------------------

void DropboxFolderSync::deleteRemoteFile(const std::string& name) {
  platform::logf("delete remote file: %s", name.c_str());
  auto current = folder();
  if (!current || !session_->isLinked()) return;
  // Kept lower-cased so that the answer, or its failure, can clear the path whatever its letter
  // case.
  const std::string path = join(*current, name);
  deletions_.insert(lower(path));
  client().deletePath(path);
  updateActivity();
}

void DropboxFolderSync::deletedPath(DropboxRestClient&, const std::string& path) {
  platform::logf("delete path: %s", path.c_str());
  deletions_.erase(lower(path));
  const std::string name = lastComponent(path);
  // The local record goes only when it was deleted here or its file is gone; a file still present
  // keeps its record.
  auto record = fileManager_._kfiles().objectForKey(name, false);
  if (record && (record->isDeleted || !platform::FileSystem::fileExistsAtPath(localPath(name)))) {
    fileManager_._kfiles().removeKey(name);
    saveCatalogue();
    platform::logf("delete local file: %s", name.c_str());
    fileManager_.deleteLocalFile(name);
  }
  event("deleted remote " + name);
  updateActivity();
  reload();
}

void DropboxFolderSync::deletePathFailedWithError(DropboxRestClient&, const platform::Error& error) {
  platform::logf("delete path failed: %s", error.localizedDescription().c_str());
  auto path = error.userInfo().find(kDropboxUserInfoPath);
  // The path is freed only when the error carries it.
  if (path != error.userInfo().end()) deletions_.erase(lower(path->second));
  updateActivity();
}

void DropboxFolderSync::renameFile(const std::string& oldName, const std::string& newName) {
  auto current = folder();
  if (!current || !session_->isLinked()) return;
  const std::string from = join(*current, oldName), to = join(*current, newName);
  // The queued "move|from|to" entry is removed when the move succeeds.
  FileManager::addActionInQueue("move|" + from + "|" + to);
  client().moveFrom(from, to);
  updateActivity();
}

void DropboxFolderSync::movedPath(DropboxRestClient&, const std::string& from, const std::string& to) {
  FileManager::removeActionInQueue("move|" + from + "|" + to);
  event("moved " + from + " to " + to);
  updateActivity();
}

void DropboxFolderSync::movePathFailedWithError(DropboxRestClient&, const platform::Error& error) {
  platform::logf("move path failed: %s", error.localizedDescription().c_str());
  updateActivity();
}

void DropboxFolderSync::createdFolder(DropboxRestClient&, const DropboxMetadata& metadata) {
  // Only reported; the next pass lists the new folder.
  event("created folder " + metadata.path());
  updateActivity();
}

void DropboxFolderSync::createFolderFailedWithError(DropboxRestClient&, const platform::Error& error) {
  platform::logf("create folder failed: %s", error.localizedDescription().c_str());
  updateActivity();
}

}  // namespace corvane

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CompositeKey.h"
#include "core/KdbFormat.h"
#include "core/KdbPassword.h"
#include "core/KdbReader.h"
#include "files/FileSnapshot.h"
#include "files/KFile.h"
#include "files/KFileList.h"
#include "files/LoadedDatabase.h"
#include "files/RemoteCredentials.h"
#include "files/SaveResult.h"
#include "platform/SecretText.h"

namespace corvane {

class KdbTree;
class KdbWriter;

namespace platform {
class UserDefaults;
}

// The one object through which the program touches database files. It knows
// the data folder (the documents folder: database files, the remote-file
// table ".download", cached copies of remote files), opens a database with its
// master password (local files, and files fetched from an HTTP(S) URL),
// holds the open database with its composite key (never the master
// password), saves it back in its own format, creates, imports, renames and
// deletes files, and owns the file catalogue and the remote-file table.
//
// Failures are KdbFailure (name and reason); programming errors are ordinary
// exceptions. Opening and saving are long: the screens run them through
// FileManagerOperation, which calls the load... / prepare... halves on a
// background thread and the adopt... / commit... halves on the main thread.
// Everything else runs on the main thread. Not locked.
class FileManager {
 public:
  // The remote-file table and the legacy Dropbox table in the data folder.
  static constexpr char kRemoteFilesName[] = ".download";
  // Who to authenticate as for each remote file (user name and domain; never a password).
  static constexpr char kRemoteAccountsName[] = ".download-accounts";
  static constexpr char kLegacyMetadataName[] = ".metadata";
  // Appended to a database's path to name the key file beside it.
  static constexpr char kKeyFileExtension[] = ".key";

  // A file manager over `dataDir` (created with its parents when missing,
  // mode 0700; ".download" and ".metadata" created as empty tables when
  // missing). Loads the remote-file table, reads the catalogue from `store`
  // under "kfiles", migrates ".metadata" into it and deletes ".metadata".
  // `store` must outlive the file manager.
  FileManager(std::string dataDir, platform::UserDefaults& store);
  ~FileManager();
  FileManager(const FileManager&) = delete;
  FileManager& operator=(const FileManager&) = delete;

  // The default data folder: the platform's documents folder.
  static std::string defaultDataDir();
  // Where the catalogue of `dataDir` is kept: nullopt for the default data
  // folder (the process-wide settings store); for any other folder a settings
  // file of its own in the configuration folder, named by the SHA-1 of the
  // folder's absolute path, so that two folders never share catalogue records.
  static std::optional<std::string> catalogueStorePath(const std::string& dataDir);

  const std::string& dataDir() const { return dataDir_; }
  // The data folder joined with a checked name (FileNameValidator; a bad name
  // raises "InvalidName").
  std::string getFullFileName(std::string_view name) const;
  // The key file paired with a database: its full path with ".key" appended.
  std::string defaultKeyFile(std::string_view name) const { return getFullFileName(name) + kKeyFileExtension; }
  // The cached copy of a URL: the data folder joined with the 40 upper-case
  // hexadecimal digits of the SHA-1 of the URL's UTF-8 bytes.
  std::string getTempFileNameFromURL(std::string_view url) const;
  static std::string cacheNameForURL(std::string_view url);

  // ---- Opening (the open database changes only when an open succeeds) ----

  // Opens the database file `name` in the data folder with the master password
  // and a key file (default: the one beside it, used only when it exists) and
  // makes it the open database (editable). Stale temporary files of an
  // interrupted save of that file are removed first. Failures pass through
  // unchanged ("DecryptError", "Unsupported", "InvalidName", ...), and a
  // failed open closes the database that was open before.
  KdbTree* readFile(const std::string& name, const platform::SecretText& password,
                    const std::optional<std::string>& keyFile = std::nullopt);
  // Opens the remote file `name` (registered with addRemoteFile) the same way,
  // not editable. With useCached and a cached copy present, no network access
  // happens. Otherwise one GET runs on the calling thread into a 0600
  // temporary file in the data folder; only a complete 200 answer that holds a
  // database this system reads, opened with the password, replaces the cached
  // copy. Raises "DownloadError" (unknown name, no answer, any status but 200,
  // a transfer cut short, a body that is no database) or
  // "RemoteAuthenticationError" (status 401); the cached copy then stays.
  KdbTree* readRemoteFile(const std::string& name, const platform::SecretText& password, bool useCached,
                          const RemoteCredentials& credentials,
                          const std::optional<std::string>& keyFile = std::nullopt);

  // The two halves of the opens above. load... does the slow part on any
  // thread and touches no state of the file manager (remote: the URL is
  // passed in, see getURLForRemoteFile); adopt makes the result the open
  // database on the main thread; abandonOpen closes the open database after a
  // failed load.
  LoadedDatabase loadLocalFile(const std::string& name, const platform::SecretText& password,
                               const std::optional<std::string>& keyFile) const;
  LoadedDatabase loadRemoteFile(const std::string& name, const std::string& url,
                                const platform::SecretText& password, bool useCached,
                                const RemoteCredentials& credentials,
                                const std::optional<std::string>& keyFile) const;
  KdbTree* adopt(LoadedDatabase loaded);
  void abandonOpen();

  // Where the key derivation of the next open or save reports its progress
  // (on the working thread). Empty: no report.
  void setProgressReport(KdbPassword::ProgressReport report) { progressReport_ = std::move(report); }

  // ---- The open database ----

  // Bare name of the open (or last opened) file.
  const std::string& _filename() const { return filename_; }
  // The reader of the open database (it holds the tree); null when none is open.
  KdbReader* _kdbReader() const { return reader_.get(); }
  KdbTree* tree() const;
  // Closes the open database (null) or installs another one (tests, tools).
  void set_kdbReader(std::unique_ptr<KdbReader> reader);
  // The open database has unsaved changes (set by the editing screens).
  bool _dirty() const { return dirty_; }
  void set_dirty(bool dirty) { dirty_ = dirty; }
  // True for a database opened from a local file; the editing screens refuse to edit otherwise.
  bool _editable() const { return editable_; }
  // 1 for a KDB 1.x database, 2 for KDBX (the screens choose behaviour by it).
  int getKDBVersion() const;
  KdbFormat format() const;
  // The key file the open database was opened with (the unlock check uses it).
  const std::optional<std::string>& keyFile() const { return keyFile_; }
  void setKeyFile(std::optional<std::string> keyFile) { keyFile_ = std::move(keyFile); }

  // The composite key of the open database (kept protected; the master
  // password itself is not kept). Requires an open database.
  const CompositeKey& compositeKey() const { return compositeKey_; }
  // Whether a typed password (and key file; default: the one the database was
  // opened with) makes the open database's composite key: the unlock check
  // after auto-lock. Constant time in the key; reads no file but the key file.
  bool matchesCompositeKey(const platform::SecretText& password,
                           const std::optional<std::string>& keyFile = std::nullopt) const;
  // Installs another composite key for the open database (a change of master
  // password) and marks it dirty; returns the key it replaces, so that a
  // failed save can put it back with restoreCompositeKey.
  CompositeKey setCompositeKey(CompositeKey key);
  void restoreCompositeKey(CompositeKey key);
  // The open database's composite of another password and key file (same format).
  CompositeKey makeCompositeKey(const platform::SecretText& password,
                                const std::optional<std::string>& keyFile) const;

  // ---- Saving ----

  // Saves the open database if it is dirty, with its own writer (same format,
  // never weaker) and its composite key: the new file is written to a 0600
  // temporary file beside the database, flushed, read back with the key just
  // derived and compared with the tree; only then does it replace the file
  // (rename, folder flushed). When the file changed on disk since it was
  // opened, the database goes to "NAME (conflict YYYY-MM-DD HH-MM-SS).EXT"
  // beside it instead (see SaveResult). Then the catalogue: version + 1, not
  // synchronised, saved; the dirty flag cleared; "FileManager|Add: upload|NAME"
  // logged. Raises "IOError" (the old file and the catalogue stay as they
  // were, the database stays dirty), "SaveVerification" (same), or the
  // writer's failures.
  SaveResult save();
  // The two halves of save(): prepareSave writes the file (any thread; it
  // changes no state of the file manager), commitSave records the outcome on
  // the main thread (snapshot, file name after a conflict, dirty flag,
  // catalogue). saveWithCompositeKey does both halves under a new key and puts
  // the old key back when the save fails (a change of master password).
  struct PreparedSave {
    SaveResult result;
    std::optional<FileSnapshot> snapshot;
  };
  PreparedSave prepareSave() const;
  SaveResult commitSave(PreparedSave prepared);
  SaveResult saveWithCompositeKey(CompositeKey key);
  // The outcome of the last save (for the delegate of a background save).
  const SaveResult& lastSaveResult() const { return lastSaveResult_; }

  // ---- Creating, importing, renaming, deleting ----

  // A new, nearly empty KDB 1.x (newKdb3File), KDBX 3.1 (newKdbxFile) or
  // KDBX 4 (newKdbx4File: Argon2id, 64 MiB, 2 lanes, iterations for about a
  // second on this machine) database file `name` protected by the password
  // and key file (used when it exists).
  // An existing file is replaced only with `overwrite` (else "IOError"/
  // "FileExists"), and the replacement counts as a local change (version + 1,
  // not synchronised). A tombstone of that name is cleared. The catalogue
  // record is created and saved. "InvalidName" for a bad name.
  void newKdb3File(const std::string& name, const platform::SecretText& password,
                   const std::optional<std::string>& keyFile, bool overwrite = false);
  void newKdbxFile(const std::string& name, const platform::SecretText& password,
                   const std::optional<std::string>& keyFile, bool overwrite = false);
  void newKdbx4File(const std::string& name, const platform::SecretText& password,
                    const std::optional<std::string>& keyFile, bool overwrite = false);

  // Copies a database file into the data folder under `name` (default: the
  // source's last path component): the name is checked, the source must be a
  // database this system reads ("Unsupported" otherwise), the copy goes to a
  // temporary file that replaces any file of that name as a whole; the source
  // is never moved or deleted. Used for files handed over by other programs.
  // Returns the bare name written.
  std::string importFile(const std::string& sourcePath, const std::optional<std::string>& name = std::nullopt);
  // The same for a file already written inside the data folder (an upload's
  // temporary file): it is renamed into place.
  std::string adoptUploadedFile(const std::string& temporaryPath, const std::string& name);

  // Renames a database file and moves its catalogue record (version, flags,
  // remote name) and the key file beside it in the same step; a tombstone of
  // the new name is cleared. "InvalidName" for a bad new name,
  // "IOError"/"FileExists" when the new name is taken, "IOError" when the move
  // fails; on failure nothing changes.
  void renameFile(const std::string& oldName, const std::string& newName);

  enum class Deletion { Removed, Tombstoned };
  // The user deletes a file from the list. A Dropbox file becomes a tombstone
  // (isDropbox false, isDeleted true, version 0, saved) and stays on disk until
  // the server confirms (Tombstoned: the caller asks Dropbox to delete it);
  // any other file is removed from disk together with its record and the key
  // file beside it (Removed). "IOError" when the file cannot be removed.
  Deletion deleteFile(const std::string& name);
  // Removes the file of that name from the data folder; a failure is ignored,
  // the catalogue is not touched (the caller removes the record).
  void deleteLocalFile(const std::string& name);

  // ---- The catalogue ----

  KFileList& _kfiles() { return kfiles_; }
  const KFileList& _kfiles() const { return kfiles_; }
  // Creates the records of database files found in the data folder that the
  // catalogue does not know yet, and saves the catalogue when it did (the
  // directory refresh of the file list). Returns the names found.
  std::vector<std::string> catalogueFilesOnDisk();
  // Fills `files` with the catalogue records whose file exists in the data
  // folder, tombstones left out, sorted by name without regard to case.
  // Records whose file is gone are dropped from the in-memory catalogue (not
  // saved). Logs "Get Local KDB Files".
  void getKDBFiles(std::vector<std::shared_ptr<KFile>>& files);
  // The version of a name's record (created, not saved, when missing).
  int64_t getVersionForFilename(const std::string& name);
  // Sets it (record created when missing), saves, logs "setversion for %@: %lld".
  void setVersionForFilename(const std::string& name, int64_t version);

  // ---- The remote-file table (".download": name to URL) ----

  std::optional<std::string> getURLForRemoteFile(const std::string& name) const;
  // Stores the pair and rewrites ".download" atomically. The name passes the
  // validator and the URL must be http:// or https:// ("InvalidName", with
  // reason "InvalidURL" for the URL); "IOError" when the table cannot be written.
  // A non-empty account is kept in ".download-accounts" for the next remote open.
  void addRemoteFile(const std::string& name, const std::string& url, const RemoteAccount& account = {});
  RemoteAccount getRemoteAccount(const std::string& name) const;
  void deleteRemoteFile(const std::string& name);
  // The table's names in name order.
  void getRemoteFiles(std::vector<std::string>& names) const;
  const std::map<std::string, std::string>& _remoteFiles() const { return remoteFiles_; }

  // ---- The action log (log lines only; nothing is queued or replayed) ----

  // Logs "FileManager|Add: %@" / "FileManager|Remove: %@".
  static void addActionInQueue(const std::string& action);
  static void removeActionInQueue(const std::string& action);

 private:
  void migrateLegacyMetadata();
  std::unique_ptr<KdbReader> loadReader(const std::string& path, const platform::SecretText& password,
                                        const std::optional<std::string>& keyFile,
                                        std::optional<FileSnapshot>* snapshot) const;
  const KdbReader& openReader() const;
  void verifySavedFile(const std::string& path, const KdbTree& tree, const KdbWriter& writer) const;
  void copyKeyFileForConflict(const std::string& original, const std::string& sibling) const;
  void newDatabaseFile(KdbFormat format, const std::string& name, const platform::SecretText& password,
                       const std::optional<std::string>& keyFile, bool overwrite);
  void writeRemoteFiles();
  void readRemoteTables();
  // A file of that name now holds new content: clear a tombstone, count the
  // replacement of a catalogued file as a local change, or create the record;
  // then save the catalogue.
  void recordNewContent(const std::string& name);

  std::string dataDir_;
  KFileList kfiles_;
  std::map<std::string, std::string> remoteFiles_;
  std::map<std::string, RemoteAccount> remoteAccounts_;
  KdbPassword::ProgressReport progressReport_;

  std::string filename_;
  std::unique_ptr<KdbReader> reader_;
  CompositeKey compositeKey_;
  std::optional<std::string> keyFile_;
  std::optional<FileSnapshot> snapshot_;
  bool dirty_ = false;
  bool editable_ = false;
  SaveResult lastSaveResult_;
};

}  // namespace corvane

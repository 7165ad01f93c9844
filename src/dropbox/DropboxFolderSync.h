#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dropbox/DropboxFolderSyncListener.h"
#include "dropbox/DropboxRestClient.h"

namespace corvane {

class FileManager;
struct KFile;
class KFileList;
namespace platform {
class UserDefaults;
}

// The settings key of the synchronised folder and its default.
inline constexpr char kDropboxFolderKey[] = "dropbox_folder";
inline constexpr char kDropboxDefaultFolder[] = "/Crypted";
// Texts of the system.
inline constexpr char kNoNewFileFoundNotice[] = "No new file found";

// Keeps the database files of one folder of the linked account in step with
// the documents folder, without a screen: the file list forwards its refresh,
// deletions and renames here and receives reloads, notices and the network
// activity through a listener.
//
// Each file's catalogue record keeps the server revision both sides last
// agreed on (baseRevision) beside the local version (that revision plus one
// per local save). A pass compares both with the listing:
//   only the server changed   -> download
//   only the local file       -> upload
//   both                      -> the server copy is downloaded beside the
//                                local file as "STEM (conflict rN).EXT";
//                                nothing is overwritten
//   neither                   -> nothing
// Local files are deleted only after a real listing, only when unchanged
// since their last synchronisation, and only when the folder is the one they
// were synchronised with. A download is recorded only once it completed.
//
// Main thread only.
class DropboxFolderSync : private DropboxRestClientDelegate {
 public:
  DropboxFolderSync(FileManager& fileManager, std::shared_ptr<DropboxSession> session,
                    DropboxConfiguration configuration, platform::UserDefaults& settings);
  ~DropboxFolderSync() override;
  DropboxFolderSync(const DropboxFolderSync&) = delete;
  DropboxFolderSync& operator=(const DropboxFolderSync&) = delete;

  void setListener(DropboxFolderSyncListener* listener) { listener_ = listener; }

  // The folder setting when it is usable: it starts with "/", is not "/"
  // alone and has no empty, "." or ".." parts. Absent otherwise.
  static std::optional<std::string> validFolder(const std::string& setting);
  // The setting (default "/Crypted"), checked; absent when unusable.
  std::optional<std::string> folder() const;

  // Starts a pass: asks for the folder's listing (with the last hash).
  // Nothing happens while the session is unlinked or a pass is running.
  void startPass();
  // Whether nothing is running (no listing awaited, no transfer).
  bool isIdle() const;
  const std::string& filesHash() const { return filesHash_; }

  // The user deleted a file of the folder from the list (the file manager
  // made it a tombstone): ask the server to delete it too.
  void deleteRemoteFile(const std::string& name);
  // The user renamed a file: move it on the server as well.
  void renameFile(const std::string& oldName, const std::string& newName);

  // Forgets what is known about the server side (base revisions, remote
  // names, synchronised flags) of every record: after an unlink, or when the
  // folder is not the one the records were synchronised with.
  static void resetBookkeeping(KFileList& files);

  // "STEM (conflict rN).EXT"
  static std::string conflictName(const std::string& name, int64_t revision);

 private:
  enum class TransferKind { Download, ConflictCopy, Upload };
  struct Transfer {
    TransferKind kind;
    std::string name;        // the catalogue record it concerns
    std::string remotePath;  // the item on the server
    int64_t revision = 0;    // the listed revision (downloads)
    int64_t versionAtStart = 0;
    std::optional<std::pair<int64_t, int64_t>> localStamp;  // size and modification time at the decision
    std::string stagingPath;  // where a download arrives
    std::string targetName;   // the local name it ends under
  };

  // DropboxRestClientDelegate
  void loadedMetadata(DropboxRestClient&, const DropboxMetadata& metadata) override;
  void metadataUnchangedAtPath(DropboxRestClient&, const std::string& path) override;
  void loadMetadataFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  bool implementsLoadedFile() const override { return true; }
  void loadedFile(DropboxRestClient&, const std::string& destinationPath) override;
  void loadFileFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  void loadProgress(DropboxRestClient&, double, const std::string&) override;
  void uploadedFile(DropboxRestClient&, const std::string& sourcePath,
                    const std::optional<DropboxMetadata>& answer) override;
  void uploadFileFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  void deletedPath(DropboxRestClient&, const std::string& path) override;
  void deletePathFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  void movedPath(DropboxRestClient&, const std::string& from, const std::string& to) override;
  void movePathFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  void createdFolder(DropboxRestClient&, const DropboxMetadata&) override;
  void createFolderFailedWithError(DropboxRestClient&, const platform::Error& error) override;

  DropboxRestClient& client();
  void runPass(const std::string& folder, const std::vector<DropboxMetadata>& items);
  void decideListedFile(const std::string& folder, const DropboxMetadata& item, const std::string& name);
  void decideUnlistedFile(const std::string& folder, const std::string& name,
                          const std::set<std::string>& listedLowerNames);
  void startDownload(TransferKind kind, const std::string& name, const std::string& targetName,
                     const DropboxMetadata& item, const std::string& reason);
  void startUpload(const std::string& folder, const std::string& name, const std::string& reason);
  void finishDownload(const Transfer& transfer);
  void finishConflictCopy(const Transfer& transfer);
  void recordUploadedRevision(const std::string& name, int64_t revision, int64_t versionAtStart);
  // The record's base revision, when it was synchronised with this folder.
  std::optional<int64_t> baseFor(const KFile& record, const std::string& folder) const;
  bool busy(const std::string& name) const;
  std::optional<std::pair<int64_t, int64_t>> stamp(const std::string& name) const;
  std::string localPath(const std::string& name) const;
  void event(const std::string& line);
  void notice(const std::string& text);
  void updateActivity();
  void reload();
  bool saveCatalogue();

  FileManager& fileManager_;
  std::shared_ptr<DropboxSession> session_;
  DropboxConfiguration configuration_;
  platform::UserDefaults& settings_;
  std::unique_ptr<DropboxRestClient> client_;
  DropboxFolderSyncListener* listener_ = nullptr;

  std::string filesHash_;
  std::string hashFolder_;  // the folder the hash and the cached listing belong to
  std::optional<std::vector<DropboxMetadata>> lastListing_;
  bool listingPending_ = false;
  std::set<std::string> pendingFileMetadata_;  // lower-cased remote paths asked for after an upload
  std::map<std::string, int64_t> uploadVersions_;  // name -> version when its upload started, until its revision is known
  std::map<std::string, Transfer> transfers_;  // by local path (staging path for downloads, source for uploads)
  std::set<std::string> deletions_;            // lower-cased remote paths being deleted
  bool activity_ = false;
};

}  // namespace corvane

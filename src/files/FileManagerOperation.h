#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "files/FileManagerOperationDelegate.h"
#include "platform/SecretText.h"

namespace corvane {

class FileManager;

// Runs an open or a save of the file manager on a background thread of its
// own and reports the outcome to the delegate on the main run loop. The
// operation carries parameters, catches failures and marshals the result;
// the file manager's state changes (the open database, the catalogue after a
// save) happen on the main thread just before the callback.
//
// Each work method snapshots the parameters, starts a new thread and returns
// at once; the thread keeps the file manager alive, holds the delegate weakly
// and drops the callbacks when the delegate is gone. The operation object
// itself may go away while the work runs. Callers start one work at a time per
// file manager (the screens show a busy state meanwhile); isRunning() tells.
//
// Work methods and setters are called on the main thread.
class FileManagerOperation {
 public:
  FileManagerOperation(std::shared_ptr<FileManager> fileManager,
                       std::weak_ptr<FileManagerOperationDelegate> delegate);
  ~FileManagerOperation();
  FileManagerOperation(const FileManagerOperation&) = delete;
  FileManagerOperation& operator=(const FileManagerOperation&) = delete;

  const std::weak_ptr<FileManagerOperationDelegate>& _delegate() const { return delegate_; }
  void set_delegate(std::weak_ptr<FileManagerOperationDelegate> delegate) { delegate_ = std::move(delegate); }
  // Bare file name to open.
  const std::string& _filename() const { return filename_; }
  void set_filename(std::string filename) { filename_ = std::move(filename); }
  // Master password for an open, or the new one for changeMasterKey. A work
  // method takes it over (the property is empty afterwards).
  void set_password(platform::SecretText password) { password_ = std::move(password); }
  // Key file; absent: the one beside the database.
  const std::optional<std::string>& _keyFile() const { return keyFile_; }
  void set_keyFile(std::optional<std::string> keyFile) { keyFile_ = std::move(keyFile); }
  // Server authentication and cache use for openRemoteFile.
  const std::string& _username() const { return username_; }
  void set_username(std::string username) { username_ = std::move(username); }
  void set_userpass(platform::SecretText userpass) { userpass_ = std::move(userpass); }
  const std::string& _domain() const { return domain_; }
  void set_domain(std::string domain) { domain_ = std::move(domain); }
  bool _useCache() const { return useCache_; }
  void set_useCache(bool useCache) { useCache_ = useCache; }

  // Opens _filename from the data folder (FileManager::readFile).
  void openLocalFile();
  // Opens the remote file _filename (FileManager::readRemoteFile).
  void openRemoteFile();
  // Saves the open database (FileManager::save); success also when there was nothing to save.
  void save();
  // Makes _password (and _keyFile) the open database's master key and saves;
  // when the save fails the old key stays in force.
  void changeMasterKey();

  // Whether a work of this operation has started and not yet delivered its callback.
  bool isRunning() const { return running_->load(); }

 // The parameters of one work call (defined in the source file).
  struct Job;

 private:
  void start(std::shared_ptr<Job> job);

  std::shared_ptr<FileManager> fileManager_;
  std::weak_ptr<FileManagerOperationDelegate> delegate_;
  std::string filename_;
  platform::SecretText password_;
  std::optional<std::string> keyFile_;
  std::string username_;
  platform::SecretText userpass_;
  std::string domain_;
  bool useCache_ = false;
  std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace corvane

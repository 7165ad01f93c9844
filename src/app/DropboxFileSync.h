#pragma once

#include <functional>
#include <memory>

#include "app/DropboxLoginControllerDelegate.h"
#include "app/FileSyncDriver.h"
#include "dropbox/DropboxConfiguration.h"
#include "dropbox/DropboxFolderSync.h"

namespace corvane {

class CorvaneAppDelegate;
class DropboxLoginController;
class DropboxSession;

// The file list's synchronisation in a build with Dropbox: the shared
// session (made here at start-up with the configured application
// credentials), the folder synchronisation over the application's file
// manager, and the link screen.
class DropboxFileSync : public FileSyncDriver,
                        private DropboxFolderSyncListener,
                        private DropboxLoginControllerDelegate {
 public:
  explicit DropboxFileSync(CorvaneAppDelegate& app, DropboxConfiguration configuration = DropboxConfiguration::shared());
  ~DropboxFileSync() override;

  bool isAvailable() const override { return true; }
  bool isLinked() const override;
  void startPass(std::function<void()> changed) override;
  // New Dropbox files go up after the folder's listing shows their name is free.
  void fileFound(const KFile&) override {}
  void deleteRemoteFile(const std::string& name) override;
  void renameFile(const std::string& oldName, const std::string& newName) override;
  void link(platform::ViewController& presenter, std::function<void(bool linked)> done) override;
  void unlink() override;

 private:
  DropboxFolderSync& sync();
  // DropboxFolderSyncListener
  void reloadList() override;
  void showNotice(const std::string& text) override;
  void networkActivity(bool active) override;
  // DropboxLoginControllerDelegate
  void loginControllerDidLogin(DropboxLoginController&) override;
  void loginControllerDidCancel(DropboxLoginController&) override;
  void finishLink(bool linked);

  CorvaneAppDelegate& app_;
  DropboxConfiguration configuration_;
  std::shared_ptr<DropboxSession> session_;
  std::unique_ptr<DropboxFolderSync> sync_;
  std::function<void()> changed_;
  std::function<void(bool)> linkDone_;
  std::shared_ptr<DropboxLoginController> loginController_;
};

}  // namespace corvane

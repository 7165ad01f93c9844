// Built once the file list's synchronisation interface (app/FileSyncDriver.h) is in the tree.
#if __has_include("app/FileSyncDriver.h")
#include "app/DropboxFileSync.h"

#include "app/CorvaneAppDelegate.h"
#include "app/DropboxLoginController.h"
#include "dropbox/DropboxSession.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"

namespace corvane {

// Reuses the shared session if one exists. Otherwise it makes one from the configured consumer key
// and secret and installs it as shared, so the link screens, which work on the shared session, use
// this same one.
DropboxFileSync::DropboxFileSync(CorvaneAppDelegate& app, DropboxConfiguration configuration)
    : app_(app), configuration_(std::move(configuration)) {
  session_ = DropboxSession::sharedSession();
  if (!session_) {
    session_ = std::make_shared<DropboxSession>(configuration_.consumerKey,
                                                platform::SecretText(configuration_.consumerSecret));
    DropboxSession::setSharedSession(session_);
  }
}

DropboxFileSync::~DropboxFileSync() = default;

// The constructor sets session_ on both of its paths, so it is not null here.
bool DropboxFileSync::isLinked() const { return session_->isLinked(); }

DropboxFolderSync& DropboxFileSync::sync() {
  // The file manager exists once the application has launched.
  if (!sync_) {
    // Made on first use and kept; this object is its listener, so list, notice and network
    // callbacks come back here.
    sync_ = std::make_unique<DropboxFolderSync>(app_.fileManager(), session_, configuration_,
                                                app_.settings().store());
    sync_->setListener(this);
  }
  return *sync_;
}

void DropboxFileSync::startPass(std::function<void()> changed) {
  // The callback is kept even while unlinked, so reloadList() can use it during a later pass; with
  // no link, no pass starts.
  changed_ = std::move(changed);
  if (session_->isLinked()) sync().startPass();
}

void DropboxFileSync::deleteRemoteFile(const std::string& name) { sync().deleteRemoteFile(name); }

void DropboxFileSync::renameFile(const std::string& oldName, const std::string& newName) {
  sync().renameFile(oldName, newName);
}

void DropboxFileSync::link(platform::ViewController& presenter, std::function<void(bool)> done) {
  linkDone_ = std::move(done);
  // The returned screen is held here while it is shown; this object is its delegate, so both
  // endings arrive in finishLink().
  loginController_ = DropboxLoginController::presentFromController(presenter, this);
}

void DropboxFileSync::unlink() { session_->unlink(); }

void DropboxFileSync::reloadList() {
  if (changed_) changed_();
}

void DropboxFileSync::showNotice(const std::string& text) { app_.showNotice(text); }

void DropboxFileSync::networkActivity(bool active) {
  // Does nothing when no application object exists.
  if (auto* application = platform::Application::sharedIfAny()) application->setNetworkActivityIndicatorVisible(active);
}

void DropboxFileSync::loginControllerDidLogin(DropboxLoginController&) { finishLink(true); }

void DropboxFileSync::loginControllerDidCancel(DropboxLoginController&) { finishLink(false); }

void DropboxFileSync::finishLink(bool linked) {
  // The screen is still on the stack that told us: it goes on a later turn.
  platform::RunLoop::current().performOnNextTurn([held = std::move(loginController_)] {});
  loginController_.reset();
  // The callback runs from a local moved out of linkDone_, so it can start a new link() that sets
  // linkDone_ again; a null callback is skipped.
  if (auto done = std::move(linkDone_)) done(linked);
}

}  // namespace corvane

#endif  // __has_include("app/FileSyncDriver.h")

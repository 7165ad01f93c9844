/*
 * Prompts for the master password, and optionally a key file, in three modes. Local mode opens a
 * file with just password and key file. Remote mode adds a use-cache switch and server name,
 * password and domain fields. Reopen mode, when isReopen_ is set, only checks the typed key
 * against the open database. partOf maps table sections to these parts, so row counts, headers and
 * cells stay consistent in both layouts. Open and remote loads run on a FileManagerOperation with
 * a weak delegate handle to this screen. isLoading_ blocks repeat clicks, and the progress bar
 * shows only while a load is in flight.
 */
#include "app/PasswordViewController.h"

#include "app/Alerts.h"
#include "app/Navigator.h"
#include "app/OperationDelegateHandle.h"
#include "app/AppNotifications.h"
#include "core/KdbFailures.h"
#include "files/FileManager.h"
#include "files/FileManagerOperation.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace corvane {
namespace {

// The sections in order: the master password, the server (remote only), the key file.
enum class Part { Password, Server, KeyFile };

// Local layout: section 0 is Password and every later section is KeyFile. Remote layout: 0 is
// Password, 1 is Server, and the rest are KeyFile.
Part partOf(size_t section, bool remote) {
  if (section == 0) return Part::Password;
  if (remote && section == 1) return Part::Server;
  return Part::KeyFile;
}

}  // namespace

PasswordViewController::PasswordViewController(Navigator& navigator, std::string filename, bool remote)
    : TableViewController(platform::TableView::Style::Grouped), navigator_(navigator), filename_(std::move(filename)), isRemote_(remote) {
  password_.setPlaceholder(kMasterPassword);
  password_.setReturnKey("Done", [this] { okClicked(); });
  // Remote opens use the cached copy unless the user turns this off.
  useCache_.setOn(true);
  serverName_.setPlaceholder(kServerName);
  serverName_.setAutocorrection(false);
  serverName_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  serverPassword_.setPlaceholder(kServerPassword);
  serverDomain_.setPlaceholder(kServerDomain);
  keyFile_.setPlaceholder(kKeyFilePlaceholder);
  keyFile_.setAutocorrection(false);
  keyFile_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  ok_.setAction([this] { okClicked(); });
  cancel_.setAction([this] { cancelClicked(); });
  // Hidden until the first progress report of a load.
  progressView_.setHidden(true);
}

PasswordViewController::~PasswordViewController() {
  platform::log("dealloc passwordview");
  platform::log("dealloc passwordview: end");
}

void PasswordViewController::loadView() {
  TableViewController::loadView();
  addSubview(ok_);
  addSubview(cancel_);
  addSubview(progressView_);
}

void PasswordViewController::viewDidAppear(bool) { password_.becomeFirstResponder(); }

size_t PasswordViewController::numberOfRows(platform::TableView&, size_t section) {
  switch (partOf(section, isRemote_)) {
    // A remote file adds the use-cached-file switch as a second row.
    case Part::Password: return isRemote_ ? 2 : 1;
    case Part::Server: return 3;
    case Part::KeyFile: return 1;
  }
  return 0;
}

std::optional<std::string> PasswordViewController::titleForHeader(platform::TableView&, size_t section) {
  switch (partOf(section, isRemote_)) {
    case Part::Password: return kHeaderPrefix + filename_;
    case Part::Server: return std::string(kServerHeader);
    case Part::KeyFile: return std::string(kKeyFileHeader);
  }
  return std::nullopt;
}

std::shared_ptr<platform::TableViewCell> PasswordViewController::cellForRow(platform::TableView&, platform::IndexPath p) {
  auto cell = std::make_shared<platform::TableViewCell>();
  switch (partOf(p.section, isRemote_)) {
    case Part::Password:
      if (p.row == 0) {
        cell->setEditor(&password_);
      } else {
        cell->setText(kUseCachedFile);
        cell->setAccessoryView(&useCache_);
      }
      break;
    case Part::Server:
      if (p.row == 0) cell->setEditor(&serverName_);
      else if (p.row == 1) cell->setEditor(&serverPassword_);
      else cell->setEditor(&serverDomain_);
      break;
    case Part::KeyFile:
      cell->setEditor(&keyFile_);
      break;
  }
  return cell;
}

// An empty field means no key file, passed on as nullopt.
std::optional<std::string> PasswordViewController::keyFile() const {
  if (keyFile_.text().empty()) return std::nullopt;
  return keyFile_.text();
}

void PasswordViewController::setButtonsEnabled(bool enabled) {
  ok_.setEnabled(enabled);
  cancel_.setEnabled(enabled);
}

void PasswordViewController::okClicked() {
  platform::logf("_isReopen: %d", isReopen_ ? 1 : 0);
  // A reopen loads nothing: a matching key returns to the kept database screen when there is one,
  // and otherwise a fresh screen is built.
  if (isReopen_) {
    // Only compared with the open database's key: nothing is read but a key file.
    if (!navigator_.fileManager().matchesCompositeKey(password_.text(), keyFile())) {
      showError(kWrongPassword);
      return;
    }
    platform::log("calling showkdb in passwordviewcontroller");
    if (kdbView_) navigator_.showKdbWithView(kdbView_);
    else navigator_.showKdb();
    return;
  }
  // Guards against a second click starting another load while one runs.
  if (isLoading_) return;
  // Buttons are re-enabled only on failure; on success the screen is dismissed.
  setButtonsEnabled(false);
  isLoading_ = true;
  // Created once and reused, so a retry after a failure runs on the same operation object.
  if (!op_) op_ = std::make_unique<FileManagerOperation>(navigator_.sharedFileManager(), operationDelegateHandle(*this));
  op_->set_filename(filename_);
  op_->set_password(password_.text().clone());
  op_->set_keyFile(keyFile());
  // Remote loads also carry the cache choice and the server credentials, with the server password
  // cloned like the master password.
  if (isRemote_) {
    op_->set_useCache(useCache_.isOn());
    op_->set_username(serverName_.text());
    op_->set_userpass(serverPassword_.text().clone());
    op_->set_domain(serverDomain_.text());
    op_->openRemoteFile();
  } else {
    op_->openLocalFile();
  }
}

void PasswordViewController::cancelClicked() {
  // Cancel is ignored during a load; in reopen mode it leaves for the main view instead of
  // dismissing a modal.
  if (isLoading_) return;
  if (isReopen_) {
    navigator_.showMainView();
    return;
  }
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewCancelNotification);
}

void PasswordViewController::setProgressBar(double fraction) {
  // A report that arrives after the open ended belongs to no attempt.
  if (!isLoading_) return;
  progressView_.setProgress(fraction);
  progressView_.setHidden(false);
}

void PasswordViewController::showError(const std::string& message) { Alerts::showError(message); }

// Both secrets are cleared before the OK dismissal is posted with this screen as its object.
void PasswordViewController::fileOperationSuccess() {
  isLoading_ = false;
  password_.clear();
  serverPassword_.clear();
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewOKNotification,
                                                                    static_cast<platform::ViewController*>(this));
}

// Restores the form for another try: buttons on, progress reset to 0 and hidden, then the mapped
// message is shown.
void PasswordViewController::fileOperationFailureWithException(const KdbFailure& failure) {
  setButtonsEnabled(true);
  isLoading_ = false;
  progressView_.setHidden(true);
  progressView_.setProgress(0);
  showError(messageFor(failure));
}

// The two remote failures get their own wording; every other code goes to the shared
// messageForFailure.
std::string PasswordViewController::messageFor(const KdbFailure& failure) {
  switch (failure.code()) {
    case FailureCode::DownloadError: return kCannotDownload;
    case FailureCode::RemoteAuthenticationError: return kServerAuthenticationError;
    default: return messageForFailure(failure);
  }
}

}  // namespace corvane

/*
 * Lists the database files in the app's data folder and hosts the screens and actions that act on
 * them. RefreshDirectory scans the folder, records each database-named file in the catalogue, and
 * starts a sync pass. reloadFiles then fills files_ from the file manager, and every table
 * callback reads files_. Each modal screen is tracked through modal_, modalContent_ and
 * modalKind_, and its closing notification is handled on the next run-loop turn. Callbacks that
 * may outlive the controller hold weak copies of alive_. listen starts the HTTP server while the
 * Listening alert is up, and dismissing the alert stops the server and rescans.
 */
#include "app/FileViewController.h"

#include <cstdio>

#include "app/AppNotifications.h"
#include "app/CorvaneAppDelegate.h"
#include "app/FileUploadViewController.h"
#include "app/NewLocalFileViewController.h"
#include "app/RenameFileViewController.h"
#include "app/TransferServerSetup.h"
#include "files/FileManager.h"
#include "files/FileNameValidator.h"
#include "platform/DateFormatter.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "webserver/HTTPServer.h"

namespace corvane {
namespace {

// An empty suffix always matches. A text shorter than the suffix returns false before compare
// runs, so the offset can never underflow.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only the first "%s" is replaced, and a pattern without one comes back unchanged. For example,
// "Look at the folder %s in ..." with "X" gives "Look at the folder X in ...".
std::string format(const char* pattern, const std::string& value) {
  std::string p = pattern;
  size_t at = p.find("%s");
  return at == std::string::npos ? p : p.substr(0, at) + value + p.substr(at + 2);
}

}  // namespace

// The "+" button opens the action sheet through addFile. The right button is the stock edit
// toggle, and the navigation title is emptied so the logo image shows instead.
FileViewController::FileViewController(CorvaneAppDelegate& app) : app_(app) {
  setTabBarItem(platform::TabBarItem(kTabTitle, kTabImage));
  setTitle(kTabTitle);
  navigationItem().setTitle("");
  navigationItem().setTitleImageName(kLogoImage);
  navigationItem().setLeftBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Add, [this] { addFile(); }));
  navigationItem().setRightBarButtonItem(editButtonItem());
}

// Every observer registered for this controller is removed so that no notification block reaches a
// destroyed object. The listening alert is detached from its delegate, and a running server is
// stopped.
FileViewController::~FileViewController() {
  *alive_ = false;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (listeningAlert_) listeningAlert_->setDelegate(nullptr);
  if (server_) server_->stop();
}

// The server is created here with port 0 but is not started; listen starts it. Each time the app
// becomes active, the settings store is synchronised and the folder is rescanned, and one scan
// also runs at load.
void FileViewController::viewDidLoad() {
  server_ = TransferServerSetup::makeServer(app_.fileManager().dataDir(), 0);
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kApplicationDidBecomeActiveNotification, nullptr, [this](const platform::Notification&) {
        app_.settings().store().synchronize();
        platform::log("applicationDidBecomeActivel (view)");
        RefreshDirectory();
      });
  RefreshDirectory();
}

void FileViewController::viewWillAppear(bool) {
  // Settings may have changed the link state or the folder meanwhile.
  tableView().reloadData();
}

// ---- The list ----

void FileViewController::RefreshDirectory() {
  // The list is rebuilt twice: once at the end of this method from the local scan, and again when
  // the sync pass completes.
  FileManager& files = app_.fileManager();
  platform::logf("(viewDidLoad) loadMetadata dropbox_folder (%s)", app_.settings().dropboxFolder().c_str());
  std::weak_ptr<bool> alive = alive_;
  // The pass can finish after the controller is gone, so the completion only reloads while the
  // weak copy of alive_ still locks.
  app_.fileSync().startPass([this, alive] {
    if (alive.lock()) reloadFiles();
  });
  KFileList& catalogue = files._kfiles();
  bool save = false;
  // A folder that cannot be read counts as empty, and names that fail the database-name check are
  // skipped.
  for (const std::string& name : platform::FileSystem::contentsOfDirectory(files.dataDir()).value_or(std::vector<std::string>{})) {
    if (!FileNameValidator::isDatabaseFileName(name)) continue;
    std::shared_ptr<KFile> record = catalogue.objectForKey(name, true);
    // Records created for newly seen files are saved together in a single catalogue save after the
    // loop, not once per file.
    if (record->wasNeverSaved) save = true;
    app_.fileSync().fileFound(*record);
  }
  if (save) catalogue.save();
  reloadFiles();
}

// Used by the refresh key: a full rescan, then a notice.
void FileViewController::refresh() {
  RefreshDirectory();
  app_.showNotice(kRefreshed);
}

void FileViewController::reloadFiles() {
  app_.fileManager().getKDBFiles(files_);
  tableView().reloadData();
}

// The single info row appears only when the list is empty and sync is linked. An empty list
// without a link shows zero rows. Each row callback checks this first, because row 0 then maps to
// no file.
bool FileViewController::showsInfoRow() const { return files_.empty() && app_.fileSync().isLinked(); }

size_t FileViewController::numberOfRows(platform::TableView&, size_t) {
  return showsInfoRow() ? 1 : files_.size();
}

std::shared_ptr<platform::TableViewCell> FileViewController::cellForRow(platform::TableView&, platform::IndexPath indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Subtitle);
  if (showsInfoRow()) {
    cell->setImageName(kInfoIcon);
    cell->setText(kNoFileFound);
    cell->setDetailText(format(kNoFileFoundDetail, app_.settings().dropboxFolder()));
    cell->setDetailTextLines(0);
    cell->setSelectable(false);
    return cell;
  }
  // A row index past files_ gets a blank cell instead of reading out of range.
  if (indexPath.row >= files_.size()) return cell;
  const KFile& file = *files_[indexPath.row];
  bool linked = app_.fileSync().isLinked();
  bool dropbox = linked && file.isDropbox;
  std::string title = file.filename;
  // The extension is cut from the title, so "vault.kdbx" shows as "vault". The sync icon replaces
  // the document icon only when sync is linked and the file is marked as a sync file. Any other
  // extension keeps its full name and gets the unknown icon.
  if (endsWith(title, ".kdb")) {
    title.resize(title.size() - 4);
    cell->setImageName(dropbox ? kDropboxIcon : kDocumentIcon);
  } else if (endsWith(title, ".kdbx")) {
    title.resize(title.size() - 5);
    cell->setImageName(dropbox ? kDropboxIcon : kDocumentIcon);
  } else {
    cell->setImageName(kUnknownIcon);
  }
  cell->setText(title);
  // The modification date is read from disk for every cell, and a file that has gone missing
  // leaves the detail text empty.
  auto attributes = platform::FileSystem::attributesOfItem(app_.fileManager().dataDir() + "/" + file.filename);
  if (attributes)
    cell->setDetailText(platform::DateFormatter(platform::DateFormatter::kShortDateTimePattern).stringFromDate(attributes->modificationDate));
  if (dropbox) cell->setBadgeImageName(file.isSynchronized ? kSynchronizedBadge : kUnsynchronizedBadge);
  // Rows 0, 2, 4 are drawn at full shade 1.0, and rows 1, 3, 5 at kEvenRowShade (0.9).
  cell->setBackgroundShade(indexPath.row % 2 == 0 ? 1.0 : kEvenRowShade);
  cell->setEditingAccessoryType(platform::TableViewCell::Accessory::DetailButton);
  return cell;
}

bool FileViewController::canEditRow(platform::TableView&, platform::IndexPath indexPath) {
  return !showsInfoRow() && indexPath.row < files_.size();
}

// ---- Opening, renaming, deleting ----

void FileViewController::didSelectRow(platform::TableView&, platform::IndexPath indexPath) {
  // Tapping a row does nothing in edit mode. Outside it, the password prompt is handed to the app
  // before it is presented with a cross-fade.
  if (showsInfoRow() || indexPath.row >= files_.size() || isEditing()) return;
  auto prompt = app_.screens().passwordView(app_, files_[indexPath.row]->filename, false);
  app_.setPasswordView(prompt);
  presentModal(prompt, Modal::Password, true);
}

void FileViewController::accessoryButtonTapped(platform::TableView&, platform::IndexPath indexPath) {
  if (showsInfoRow() || indexPath.row >= files_.size()) return;
  auto rename = std::make_shared<RenameFileViewController>(app_, files_[indexPath.row]->filename);
  presentModal(rename, Modal::Rename, false);
}

void FileViewController::commitDelete(platform::TableView&, platform::IndexPath indexPath) {
  if (showsInfoRow() || indexPath.row >= files_.size()) return;
  deleteFile(files_[indexPath.row]->filename);
}

// When the file manager reports the file as tombstoned, the remote copy is deleted as well. A
// NamedException becomes an alert showing its reason, and the rescan runs whether the deletion
// succeeded or failed.
void FileViewController::deleteFile(const std::string& name) {
  platform::logf("delete local file: %s", name.c_str());
  try {
    if (app_.fileManager().deleteFile(name) == FileManager::Deletion::Tombstoned) app_.fileSync().deleteRemoteFile(name);
  } catch (const NamedException& failure) {
    auto alert = std::make_shared<platform::AlertView>("", "Cannot delete " + name + " (" + failure.reason() + ")",
                                                       nullptr, "OK");
    alert->show();
  }
  RefreshDirectory();
}

// ---- Modal screens ----

void FileViewController::presentModal(std::shared_ptr<platform::ViewController> screen, Modal kind, bool crossFade) {
  modalContent_ = screen;
  modalKind_ = kind;
  if (kind == Modal::Password) {
    modal_ = std::move(screen);
  } else {
    modal_ = std::make_shared<platform::NavigationController>(std::move(screen));
  }
  if (crossFade) modal_->setModalTransitionStyle(platform::ViewController::ModalTransitionStyle::CrossDissolve);
  auto& center = platform::NotificationCenter::defaultCenter();
  center.removeObserver(this, kDismissModalViewOKNotification, nullptr);
  center.removeObserver(this, kDismissModalViewCancelNotification, nullptr);
  center.addObserver(this, kDismissModalViewOKNotification, nullptr,
                     [this](const platform::Notification& n) { dismissModalViewOK(n.object); });
  center.addObserver(this, kDismissModalViewCancelNotification, nullptr,
                     [this](const platform::Notification&) { dismissModalViewCancel(); });
  presentModalViewController(modal_, true);
}

void FileViewController::stopObservingModal() {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.removeObserver(this, kDismissModalViewOKNotification, nullptr);
  center.removeObserver(this, kDismissModalViewCancelNotification, nullptr);
}

// Observing stops at once, so a second closing notification is ignored. The rest waits for the
// next turn because the closing screen is still inside its own call.
void FileViewController::dismissModalViewOK(const void* object) {
  stopObservingModal();
  // The closing screen is still inside its own call: finish on the next turn.
  std::weak_ptr<bool> alive = alive_;
  platform::RunLoop::main().performOnNextTurn([this, alive, object] {
    if (!alive.lock()) return;
    Modal kind = modalKind_;
    const platform::ViewController* content = modalContent_.get();
    // The sender may post a pointer to a base part of the screen, such as a ViewController*.
    // Comparing against the dynamic_cast<const void*> address, which is the most-derived object,
    // matches it either way.
    bool fromContent = object == content || (content && object == dynamic_cast<const void*>(content));
    dismissModalViewController(true);
    // Moving modal_ into a local keeps the presented controller alive until this closure ends.
    auto keep = std::move(modal_);
    modalContent_.reset();
    modalKind_ = Modal::None;
    // Only a password prompt that closes itself with OK opens the database, and then this list is
    // replaced. New-file, rename and upload screens trigger a rescan because they may have changed
    // the folder.
    if (kind == Modal::Password && fromContent) {
      app_.showKdb();  // replaces the main screen and this list with it
      return;
    }
    if (kind == Modal::NewFile || kind == Modal::Rename || kind == Modal::Upload) RefreshDirectory();
  });
}

// Does the same cleanup as OK, but never opens a database or rescans.
void FileViewController::dismissModalViewCancel() {
  stopObservingModal();
  std::weak_ptr<bool> alive = alive_;
  platform::RunLoop::main().performOnNextTurn([this, alive] {
    if (!alive.lock()) return;
    dismissModalViewController(true);
    auto keep = std::move(modal_);
    modalContent_.reset();
    modalKind_ = Modal::None;
  });
}

// ---- The action sheet ----

void FileViewController::addFile() {
  // The second button's label follows the current link state, and clickedButtonAtIndex picks its
  // branch from that label.
  bool linked = app_.fileSync().isLinked();
  auto sheet = std::make_shared<platform::ActionSheet>(
      "", this, kCancel, std::nullopt,
      std::vector<std::string>{kNewFile, linked ? kUnlink : kLink, kUpload, kTransferScreen});
  sheet->show();
}

// The button is identified by its title, not its index, so the labels must stay distinct. Link and
// unlink first check that sync is available and show a notice if it is not.
void FileViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, size_t index) {
  std::string button = sheet.buttonTitle(index);
  if (button == kNewFile) {
    presentModal(std::make_shared<NewLocalFileViewController>(app_), Modal::NewFile, false);
  } else if (button == kLink) {
    if (!app_.fileSync().isAvailable()) return app_.showNotice(kDropboxUnavailable);
    std::weak_ptr<bool> alive = alive_;
    // The link result can arrive after this controller is gone, so the weak copy of alive_ guards
    // the callback, and only a successful link triggers a rescan.
    app_.fileSync().link(*this, [this, alive](bool linked) {
      if (!alive.lock()) return;
      platform::log(linked ? "loginControllerDidLogin" : "loginControllerDidCancel");
      if (linked) RefreshDirectory();
    });
  } else if (button == kUnlink) {
    if (!app_.fileSync().isAvailable()) return app_.showNotice(kDropboxUnavailable);
    app_.fileSync().unlink();
    // Unlinking only rebuilds the list without a rescan, which is enough for the sync icons and
    // badges to drop.
    reloadFiles();
  } else if (button == kUpload) {
    listen();
  } else if (button == kTransferScreen) {
    uploadFile();
  }
}

void FileViewController::uploadFile() {
  presentModal(std::make_shared<FileUploadViewController>(app_.fileManager().dataDir()), Modal::Upload, false);
}

// ---- Sharing with a desktop browser ----

void FileViewController::listen() {
  platform::log("Start Listening");
  // If the server does not exist yet, it is created with port 0.
  if (!server_) server_ = TransferServerSetup::makeServer(app_.fileManager().dataDir(), 0);
  platform::Error error;
  // The port of the first start is asked for again; when another program took
  // it meanwhile, any free port does.
  if (!server_->start(&error)) {
    server_->setPort(0);
    // If the second start also fails, the failure is only logged, and the alert still shows the
    // addresses for whatever port the server reports.
    if (!server_->start(&error)) platform::logf("Error starting HTTP Server: %s", error.localizedDescription().c_str());
  }
  std::vector<std::string> addresses = TransferServerSetup::addresses(server_->port());
  // When no address is found, the message asks the user to turn on WiFi instead of listing
  // addresses.
  std::string message =
      addresses.empty() ? std::string(kNoWifi) : format(kListeningMessage, TransferServerSetup::joined(addresses));
  listeningAlert_ = std::make_shared<platform::AlertView>(kListeningTitle, message, this, kCancel);
  listeningAlert_->show();
}

void FileViewController::didDismissWithButtonIndex(platform::AlertView& alert, size_t) {
  // Only the listening alert stops the server, and dismissals of any other alert are ignored.
  if (&alert != listeningAlert_.get()) return;
  platform::log("alertView");
  stopListening();
}

void FileViewController::stopListening() {
  if (server_) server_->stop();
  listeningAlert_.reset();
  // Files uploaded meanwhile are in the folder now: list them at once.
  RefreshDirectory();
}

}  // namespace corvane

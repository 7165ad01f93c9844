/*
 * Runs a file-transfer HTTP server over the documents folder while the screen is up and shows a
 * two-row table: an explanation and the address text. viewDidLoad creates the server, subscribes
 * to the resolved-address notification, starts the address lookup in the background and starts the
 * server. The address row starts as the initializing text and is replaced by the failure notice,
 * the no-WiFi notice or the joined addresses. Queued main-thread updates hold a weak reference to
 * alive_ and run only while it still exists.
 */
#include "app/FileUploadViewController.h"

#include "app/AppNotifications.h"
#include "app/TransferServerSetup.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/TableViewCell.h"
#include "webserver/HTTPServer.h"
#include "webserver/LocalhostAddresses.h"

namespace corvane {

FileUploadViewController::FileUploadViewController(std::string documentRoot)
    : TableViewController(platform::TableView::Style::Grouped), documentRoot_(std::move(documentRoot)) {
  setTitle(kTitle);
  navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
      platform::BarButtonItem::titleOf(platform::BarButtonItem::SystemItem::Done), [this] { doneClicked(); },
      platform::BarButtonItem::Style::Done));
}

FileUploadViewController::~FileUploadViewController() {
  *alive_ = false;
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (server_) server_->stop();
}

void FileUploadViewController::viewDidLoad() {
  // A server from an earlier load is stopped before being replaced.
  if (server_) server_->stop();
  server_ = TransferServerSetup::makeServer(documentRoot_, TransferServerSetup::kTransferScreenPort);
  std::weak_ptr<bool> alive = alive_;
  // The addresses arrive on the worker thread; the row changes on the main thread.
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kLocalhostAdressesResolvedNotification, nullptr, [this, alive](const platform::Notification& n) {
        // If userInfo does not hold the address map, an empty map is used instead.
        const auto* found = std::any_cast<std::map<std::string, std::string>>(&n.userInfo);
        std::map<std::string, std::string> addresses = found ? *found : std::map<std::string, std::string>{};
        platform::RunLoop::performOnMainThread(
            [this, alive, addresses] {
              // The map is copied into the block, and the row is only updated while the alive_
              // object still exists.
              if (alive.lock()) displayInfoUpdate(addresses);
            },
            false);
      });
  // No public-address page is asked: the addresses are those of this computer's interfaces.
  platform::RunLoop::performInBackground([] { LocalhostAddresses::list(); });
  startServer();
}

void FileUploadViewController::startServer() {
  // displayInfoUpdate reads the port from the server rather than the constant, since the start may
  // fall back.
  startFailed_ = !TransferServerSetup::startWithFallback(*server_, TransferServerSetup::kTransferScreenPort);
  if (startFailed_) setAddressText(kStartFailed);
}

void FileUploadViewController::displayInfoUpdate(const std::map<std::string, std::string>& interfaces) {
  // After a failed start the error text stays, even when addresses arrive later.
  if (startFailed_) return;
  std::vector<std::string> addresses = TransferServerSetup::addresses(interfaces, server_->port());
  setAddressText(addresses.empty() ? std::string(kNoWifi) : TransferServerSetup::joined(addresses));
}

void FileUploadViewController::setAddressText(std::string text) {
  addressText_ = std::move(text);
  tableView().reloadData();
}

void FileUploadViewController::doneClicked() {
  if (server_) server_->stop();
  // The controller is sent along with the notification for whoever dismisses it.
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewOKNotification,
                                                                     static_cast<platform::ViewController*>(this));
}

std::shared_ptr<platform::TableViewCell> FileUploadViewController::cellForRow(platform::TableView&,
                                                                              platform::IndexPath indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setSelectable(false);
  // Row 0 is the fixed explanation and row 1 the address text.
  cell->setText(indexPath.row == 0 ? kExplanation : addressText_);
  return cell;
}

}  // namespace corvane

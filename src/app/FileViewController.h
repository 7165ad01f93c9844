#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableViewController.h"

namespace corvane {

class CorvaneAppDelegate;
class HTTPServer;
struct KFile;

// The file list, first tab of the main screen: the database files of the
// documents folder, opened through the password prompt; new files, renames,
// deletions, the Dropbox link, and sharing the folder with a desktop browser
// (the "Listening" alert, or the transfer screen).
class FileViewController : public platform::TableViewController,
                           public platform::ActionSheetDelegate,
                           public platform::AlertViewDelegate {
 public:
  static constexpr char kTabTitle[] = "KDB Files";
  static constexpr char kTabImage[] = "files.png";
  static constexpr char kLogoImage[] = "corvanelogo.png";
  static constexpr char kDocumentIcon[] = "document.png";
  static constexpr char kDropboxIcon[] = "dropbox_icon.png";
  static constexpr char kUnknownIcon[] = "unknown.png";
  static constexpr char kSynchronizedBadge[] = "ok.png";
  static constexpr char kUnsynchronizedBadge[] = "close.png";
  static constexpr char kInfoIcon[] = "http.png";
  static constexpr char kNoFileFound[] = "No file found !";
  static constexpr char kNoFileFoundDetail[] = "Look at the folder %s in your Dropbox and copy your .kdb(x) in it";
  static constexpr double kEvenRowShade = 0.9;

  static constexpr char kNewFile[] = "New KDB 1.0 File";
  static constexpr char kLink[] = "Link with Dropbox";
  static constexpr char kUnlink[] = "Unlink with Dropbox";
  static constexpr char kUpload[] = "Upload From Desktop";
  static constexpr char kTransferScreen[] = "Transfer Screen";
  static constexpr char kCancel[] = "Cancel";
  static constexpr char kDropboxUnavailable[] = "Dropbox is not available in this version of Corvane";

  static constexpr char kListeningTitle[] = "Listening";
  static constexpr char kListeningMessage[] = "Start upload process on your computer on %s to import/export KDB files.";
  static constexpr char kNoWifi[] = "Start your WiFi adapter and try again";
  static constexpr char kRefreshed[] = "File list refreshed";

  explicit FileViewController(CorvaneAppDelegate& app);
  ~FileViewController() override;

  // Rescans the documents folder, starts a synchronisation pass and rebuilds the list.
  void RefreshDirectory();
  // The refresh key (pull-to-refresh on a phone).
  void refresh();
  // Rebuilds the list from the catalogue.
  void reloadFiles();
  const std::vector<std::shared_ptr<KFile>>& files() const { return files_; }

  // The "+" button: the action sheet.
  void addFile();
  // "Upload From Desktop": shares the documents folder while the alert is shown.
  void listen();
  HTTPServer* sharingServer() const { return server_.get(); }
  void uploadFile();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  size_t numberOfRows(platform::TableView&, size_t section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  bool canEditRow(platform::TableView&, platform::IndexPath indexPath) override;
  void commitDelete(platform::TableView&, platform::IndexPath indexPath) override;
  void didSelectRow(platform::TableView&, platform::IndexPath indexPath) override;
  void accessoryButtonTapped(platform::TableView&, platform::IndexPath indexPath) override;

  // The sheet's choice and the alert's dismissal; the other delegate's
  // callbacks keep their default.
  using platform::AlertViewDelegate::clickedButtonAtIndex;
  using platform::ActionSheetDelegate::didDismissWithButtonIndex;
  void clickedButtonAtIndex(platform::ActionSheet& sheet, size_t index) override;
  void didDismissWithButtonIndex(platform::AlertView& alert, size_t index) override;

 private:
  enum class Modal { None, Password, NewFile, Rename, Upload, Other };
  bool showsInfoRow() const;
  void presentModal(std::shared_ptr<platform::ViewController> screen, Modal kind, bool crossFade);
  void dismissModalViewOK(const void* object);
  void dismissModalViewCancel();
  void stopObservingModal();
  void deleteFile(const std::string& name);
  void stopListening();

  CorvaneAppDelegate& app_;
  std::vector<std::shared_ptr<KFile>> files_;
  std::unique_ptr<HTTPServer> server_;
  std::shared_ptr<platform::AlertView> listeningAlert_;
  std::shared_ptr<platform::ViewController> modal_;
  // The screen inside modal_ that posts its closing (modal_ itself or its navigation container's root).
  std::shared_ptr<platform::ViewController> modalContent_;
  Modal modalKind_ = Modal::None;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane

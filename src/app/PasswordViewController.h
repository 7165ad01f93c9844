#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/SecretField.h"
#include "files/FileManagerOperationDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

class FileManagerOperation;
class Navigator;

// Asks for the master password of a database file and opens it in the
// background, with the key derivation's progress below the buttons; or, in
// unlock mode after auto-lock, checks the typed password against the open
// database without reading the file. A remote file adds "Use cached file" and
// the server's authentication. The key file is the one beside the database
// ("NAME.key") unless the user gives another path.
class PasswordViewController : public platform::TableViewController, public FileManagerOperationDelegate {
 public:
  static constexpr const char* kHeaderPrefix = "Password of File ";
  static constexpr const char* kMasterPassword = "Master Password";
  static constexpr const char* kUseCachedFile = "Use cached file";
  static constexpr const char* kServerHeader = "Server side authentication";
  static constexpr const char* kServerName = "Name";
  static constexpr const char* kServerPassword = "Password";
  static constexpr const char* kServerDomain = "Domain";
  static constexpr const char* kKeyFileHeader = "Key File";
  static constexpr const char* kKeyFilePlaceholder = "Key file path (default: beside the database)";
  static constexpr const char* kOK = "OK";
  static constexpr const char* kCancel = "Cancel";
  static constexpr const char* kWrongPassword = "Master password is not correct";
  static constexpr const char* kCannotDownload = "Cannot download the file";
  static constexpr const char* kServerAuthenticationError = "Server authentication error";

  // The message shown for a failed open.
  static std::string messageFor(const KdbFailure& failure);

  // Open mode for a file of the list (remote=false) or a remote file.
  PasswordViewController(Navigator& navigator, std::string filename, bool remote);
  ~PasswordViewController() override;

  // Unlock mode: the database screen to show again after a correct password.
  void set_isReopen(bool reopen) { isReopen_ = reopen; }
  void set_kdbview(std::shared_ptr<platform::ViewController> kdbView) { kdbView_ = std::move(kdbView); }
  bool isLoading() const { return isLoading_; }
  const platform::ProgressView& progressView() const { return progressView_; }

  void okClicked();
  void cancelClicked();
  // Shows the bar at the fraction (0 to 1).
  void setProgressBar(double fraction);
  void showError(const std::string& message);

  void loadView() override;
  void viewDidAppear(bool animated) override;

  size_t numberOfSections(platform::TableView&) override { return isRemote_ ? 3 : 2; }
  size_t numberOfRows(platform::TableView&, size_t section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t section) override;

  void fileOperationSuccess() override;
  void fileOperationFailureWithException(const KdbFailure& failure) override;
  void fileOperationProgress(double fraction) override { setProgressBar(fraction); }

 private:
  std::optional<std::string> keyFile() const;
  void setButtonsEnabled(bool enabled);

  Navigator& navigator_;
  std::string filename_;
  bool isRemote_;
  bool isReopen_ = false;
  bool isLoading_ = false;
  std::shared_ptr<platform::ViewController> kdbView_;
  std::unique_ptr<FileManagerOperation> op_;
  SecretField password_;
  platform::Switch useCache_;
  platform::TextField serverName_, serverDomain_, keyFile_;
  SecretField serverPassword_;
  platform::Button ok_{kOK}, cancel_{kCancel};
  platform::ProgressView progressView_;
};

}  // namespace corvane

/*
 * Declares the modal link screen and its public entry points: presentFromController() to show it,
 * login(), cancel() and createAccount() for its buttons and rows, and accessors for the busy state
 * and the two fields. The class is its own table source with two sections and the fields'
 * delegate, and privately the rest client's delegate for the two log-in results. The delegate
 * pointer is not owned and must stay valid while the screen can still log in or cancel.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/DropboxLoadingView.h"
#include "app/DropboxLoginControllerDelegate.h"
#include "dropbox/DropboxRestClient.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

// The modal screen that links Corvane to a Dropbox account with an e-mail
// address and a password; "Create Account" pushes the account-creation
// screen. Works on the shared session.
class DropboxLoginController : public platform::TableViewController,
                               public platform::TextFieldDelegate,
                               private DropboxRestClientDelegate {
 public:
  static constexpr char kTitle[] = "Link Account";
  static constexpr char kLink[] = "Link";
  static constexpr char kEmail[] = "Email";
  static constexpr char kPassword[] = "Password";
  static constexpr char kEmailPlaceholder[] = "you@example.com";
  static constexpr char kRequired[] = "Required";
  static constexpr char kCreateAccount[] = "Create Account";
  static constexpr char kLinking[] = "Linking";
  static constexpr char kEmailRequired[] = "Email Required";
  static constexpr char kEnterEmail[] = "Please enter your email.";
  static constexpr char kPasswordRequired[] = "Password Required";
  static constexpr char kEnterPassword[] = "Please enter you password.";
  static constexpr char kUnableToLogin[] = "Unable to Login";
  static constexpr char kUnknownError[] = "An unknown error has occurred.";

  DropboxLoginController();
  ~DropboxLoginController() override;

  // Wraps the screen in a navigation stack and presents it over `presenter`.
  static std::shared_ptr<DropboxLoginController> presentFromController(platform::ViewController& presenter,
                                                                       DropboxLoginControllerDelegate* delegate);

  // Not owned; null means nobody is told how the screen ended.
  DropboxLoginControllerDelegate* delegate() const { return delegate_; }
  void setDelegate(DropboxLoginControllerDelegate* delegate) { delegate_ = delegate; }

  void login();
  void cancel();
  void createAccount();
  // True exactly while the overlay is shown; apart from the destructor, only setBusy() changes it.
  bool isBusy() const { return loading_.isShown(); }
  bool linkEnabled() const;
  platform::TextField& emailField() { return email_; }
  platform::TextField& passwordField() { return password_; }

  // Table
  size_t numberOfSections(platform::TableView&) override { return 2; }
  // Section 0 has the e-mail and password rows; any other section has one row, which with two
  // sections is Create Account.
  size_t numberOfRows(platform::TableView&, size_t section) override { return section == 0 ? 2 : 1; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  void didSelectRow(platform::TableView&, platform::IndexPath indexPath) override;
  void viewDidAppear(bool animated) override;
  // Fields
  bool shouldReturn(platform::TextField& field) override;
  // Each edit re-checks linkEnabled(), so the Link button turns on as soon as both fields hold
  // text.
  void didChange(platform::TextField&) override { updateLinkButton(); }

 private:
  void restClientDidLogin(DropboxRestClient&) override;
  void loginFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  DropboxRestClient& restClient();
  void updateLinkButton();
  void setBusy(bool busy);
  void close();

  DropboxLoginControllerDelegate* delegate_ = nullptr;
  platform::TextField email_;
  platform::TextField password_;
  std::shared_ptr<platform::BarButtonItem> linkButton_;
  // Its visibility is the busy state that isBusy() reports.
  DropboxLoadingView loading_{kLinking};
  // Reset by cancel() and made again by restClient() on the next login().
  std::unique_ptr<DropboxRestClient> restClient_;
  // Set on the first viewDidAppear() and never cleared, so later appearances leave focus where the
  // user put it.
  bool hasAppeared_ = false;
};

}  // namespace corvane

/*
 * Declares the account-creation screen that the login screen pushes onto its navigation stack: a
 * grouped table of four editable rows, a Create button and a loading overlay whose visibility is
 * the busy state. The class is its own table data source and text-field delegate, and privately
 * the rest client's delegate, so the client's results arrive through the four private callbacks.
 * The state shared between calls is the four fields, the client made on first use, and
 * hasCreatedAccount_, which switches create() from creating to logging in once the server has
 * created the account.
 */
#pragma once

#include <memory>
#include <string>

#include "app/DropboxLoadingView.h"
#include "dropbox/DropboxRestClient.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

class DropboxLoginController;

// Pushed from the link screen: creates an account and logs in with it. An
// account created in an earlier attempt is not created again.
class DropboxCreateAccountController : public platform::TableViewController,
                                       public platform::TextFieldDelegate,
                                       private DropboxRestClientDelegate {
 public:
  static constexpr char kTitle[] = "Create Account";
  static constexpr char kHeader[] = "Create Dropbox Account";
  static constexpr char kCreate[] = "Create";
  static constexpr char kFirstName[] = "First Name";
  static constexpr char kLastName[] = "Last Name";
  static constexpr char kEmail[] = "Email";
  static constexpr char kPassword[] = "Password";
  static constexpr char kFirstNamePlaceholder[] = "John";
  static constexpr char kLastNamePlaceholder[] = "Appleseed";
  static constexpr char kEmailPlaceholder[] = "you@example.com";
  static constexpr char kRequired[] = "Required";
  // Title of the overlay shown while either request runs, including the log-in that follows
  // creation.
  static constexpr char kCreatingAccount[] = "Creating Account";
  static constexpr char kFirstNameRequired[] = "First Name Required";
  static constexpr char kEnterFirstName[] = "Please enter your first name.";
  static constexpr char kLastNameRequired[] = "Last Name Required";
  static constexpr char kEnterLastName[] = "Please enter your last name.";
  static constexpr char kEmailRequired[] = "Email Address Required";
  static constexpr char kEnterEmail[] = "Please enter your email address.";
  static constexpr char kPasswordRequired[] = "Password Required";
  static constexpr char kEnterPassword[] = "Please enter your desired password";
  static constexpr char kLoginFailed[] = "Login Failed";
  static constexpr char kTryAgain[] = "Please try again.";
  static constexpr char kCreateFailed[] = "Create Account Failed";
  static constexpr char kUnknownError[] = "An unknown error occured.";

  explicit DropboxCreateAccountController(DropboxLoginController& loginController);
  ~DropboxCreateAccountController() override;

  void create();
  // Becomes true once the server reports a created account and never goes back to false for this
  // screen.
  bool hasCreatedAccount() const { return hasCreatedAccount_; }
  // There is no separate busy flag: showing or dismissing loading_ is what starts and ends the
  // busy state.
  bool isBusy() const { return loading_.isShown(); }
  platform::TextField& emailField() { return email_; }
  platform::TextField& passwordField() { return password_; }

  // One section of four rows, in the same order as field() and the label table in cellForRow().
  size_t numberOfRows(platform::TableView&, size_t) override { return 4; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  // Every section gets kHeader; with one section there is one header.
  std::optional<std::string> titleForHeader(platform::TableView&, size_t) override { return std::string(kHeader); }
  void didSelectRow(platform::TableView&, platform::IndexPath indexPath) override;
  void viewDidAppear(bool animated) override;
  bool shouldReturn(platform::TextField& field) override;

 private:
  // Private, so outside code cannot call these on this class; the client reaches them through the
  // delegate base it is given in restClient().
  void restClientCreatedAccount(DropboxRestClient&) override;
  void createAccountFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  void restClientDidLogin(DropboxRestClient&) override;
  void loginFailedWithError(DropboxRestClient&, const platform::Error& error) override;
  DropboxRestClient& restClient();
  platform::TextField* field(size_t row);

  // A reference, not an owner: the login screen must outlive this screen, which reads its
  // navigation controller and delegate after a log-in.
  DropboxLoginController& loginController_;
  platform::TextField firstName_, lastName_, email_, password_;
  DropboxLoadingView loading_{kCreatingAccount};
  // Null until restClient() first needs it.
  std::unique_ptr<DropboxRestClient> restClient_;
  bool hasCreatedAccount_ = false;
};

}  // namespace corvane

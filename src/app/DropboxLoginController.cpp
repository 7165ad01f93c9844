/*
 * Runs the modal link screen: a grouped table whose first section holds the e-mail and password
 * fields and whose second section is a single Create Account row that pushes the account-creation
 * screen. presentFromController() wraps a new screen in a form-sheet navigation controller and
 * presents it. The Link button, or Return in the password field, runs login(), which checks both
 * fields, shows the overlay and sends the log-in through a rest client made on first use. The
 * request ends through the client's callbacks or through Cancel; success and Cancel both clear the
 * password, dismiss the whole modal stack and then tell the delegate. setBusy() ties the overlay
 * to the Link button, which is enabled only while both fields have text and no request runs.
 */
#include "app/DropboxLoginController.h"

#include "app/DropboxCreateAccountController.h"
#include "dropbox/DropboxFailureMessage.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace corvane {

namespace {

// Shows a one-button alert with no delegate; the caller carries on at once.
void alert(const std::string& title, const std::string& message) {
  std::make_shared<platform::AlertView>(title, message, nullptr, "OK")->show();
}

}  // namespace

DropboxLoginController::DropboxLoginController() : TableViewController(platform::TableView::Style::Grouped) {
  setTitle(kTitle);
  navigationItem().setLeftBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Cancel, [this] { cancel(); }));
  // Kept in linkButton_ so that updateLinkButton() can switch it, which is why the constructor's
  // last call must come after this line.
  linkButton_ = std::make_shared<platform::BarButtonItem>(kLink, [this] { login(); }, platform::BarButtonItem::Style::Done);
  navigationItem().setRightBarButtonItem(linkButton_);
  email_.setPlaceholder(kEmailPlaceholder);
  email_.setKeyboardType(platform::TextField::KeyboardType::EmailAddress);
  email_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  email_.setAutocorrection(false);
  email_.setReturnKeyType(platform::TextField::ReturnKeyType::Next);
  email_.setDelegate(this);
  password_.setPlaceholder(kRequired);
  password_.setSecureTextEntry(true);
  password_.setReturnKeyType(platform::TextField::ReturnKeyType::Done);
  password_.setDelegate(this);
  // Sets the button's first state from the fields, e.g. disabled while both are empty.
  updateLinkButton();
}

// Dismisses the overlay so that a screen released in the middle of a request does not leave it
// covering the window.
DropboxLoginController::~DropboxLoginController() { loading_.dismiss(); }

std::shared_ptr<DropboxLoginController> DropboxLoginController::presentFromController(
    platform::ViewController& presenter, DropboxLoginControllerDelegate* delegate) {
  auto login = std::make_shared<DropboxLoginController>();
  // The delegate is set before presenting, so no callback can find it unset.
  login->setDelegate(delegate);
  auto navigation = std::make_shared<platform::NavigationController>(login);
  navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FormSheet);
  presenter.presentModalViewController(navigation, true);
  return login;
}

// Made on first use against the shared session; cancel() drops it, so the next login() makes a
// fresh one.
DropboxRestClient& DropboxLoginController::restClient() {
  if (!restClient_) {
    restClient_ = std::make_unique<DropboxRestClient>(DropboxSession::sharedSession());
    restClient_->setDelegate(this);
  }
  return *restClient_;
}

std::shared_ptr<platform::TableViewCell> DropboxLoginController::cellForRow(platform::TableView&,
                                                                            platform::IndexPath indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>();
  // Section 1 is the single Create Account row, with a disclosure indicator and no editor; in
  // section 0, row 0 is the e-mail and any other row is the password.
  if (indexPath.section == 1) {
    cell->setText(kCreateAccount);
    cell->setAccessoryType(platform::TableViewCell::Accessory::DisclosureIndicator);
    return cell;
  }
  cell->setText(indexPath.row == 0 ? kEmail : kPassword);
  cell->setEditor(indexPath.row == 0 ? &email_ : &password_);
  return cell;
}

void DropboxLoginController::didSelectRow(platform::TableView&, platform::IndexPath indexPath) {
  // While busy no tap does anything, Create Account included.
  if (isBusy()) return;
  if (indexPath.section == 1) return createAccount();
  (indexPath.row == 0 ? email_ : password_).becomeFirstResponder();
}

void DropboxLoginController::viewDidAppear(bool) {
  // Focuses the e-mail only on the first appearance, so coming back from the create screen does
  // not move focus.
  if (hasAppeared_) return;
  hasAppeared_ = true;
  email_.becomeFirstResponder();
}

// Return in the e-mail moves focus to the password; Return in any other field tries to log in.
bool DropboxLoginController::shouldReturn(platform::TextField& field) {
  if (&field == &email_) {
    password_.becomeFirstResponder();
  } else {
    login();
  }
  return false;
}

// Both fields must hold text and no request may run, e.g. with an e-mail and an empty password the
// button is off.
bool DropboxLoginController::linkEnabled() const { return !email_.text().empty() && !password_.text().empty() && !isBusy(); }

void DropboxLoginController::updateLinkButton() { linkButton_->setEnabled(linkEnabled()); }

// Each change of busy state goes through here so the Link button follows it and stays disabled
// while the overlay shows.
void DropboxLoginController::setBusy(bool busy) {
  busy ? loading_.show() : loading_.dismiss();
  updateLinkButton();
}

void DropboxLoginController::login() {
  // These checks repeat linkEnabled()'s because Return in the password reaches login() even while
  // the button is disabled; each missing field gets its own alert.
  if (isBusy()) return;
  if (email_.text().empty()) return alert(kEmailRequired, kEnterEmail);
  if (password_.text().empty()) return alert(kPasswordRequired, kEnterPassword);
  email_.resignFirstResponder();
  password_.resignFirstResponder();
  setBusy(true);
  // The password is wrapped in SecretText for the request; the field keeps its text until success
  // or Cancel clears it.
  restClient().loginWithEmail(email_.text(), platform::SecretText(password_.text()));
}

void DropboxLoginController::restClientDidLogin(DropboxRestClient&) {
  setBusy(false);
  password_.setText({});
  // The overlay is gone before the stack is dismissed, and the delegate hears of the success only
  // after the dismissal has started.
  close();
  if (delegate_) delegate_->loginControllerDidLogin(*this);
}

void DropboxLoginController::loginFailedWithError(DropboxRestClient&, const platform::Error& error) {
  // The field texts stay, so the user can correct them and retry.
  setBusy(false);
  alert(kUnableToLogin, dropboxFailureMessage(error, kUnknownError));
}

void DropboxLoginController::cancel() {
  restClient_.reset();  // a running log-in reports nothing any more
  setBusy(false);
  password_.setText({});
  // Like success, Cancel dismisses the whole stack, including a pushed create screen.
  close();
  if (delegate_) delegate_->loginControllerDidCancel(*this);
}

void DropboxLoginController::createAccount() {
  // No push while busy, or when the screen has no navigation controller to push onto.
  if (isBusy() || !navigationController()) return;
  // The create screen holds this screen by reference, so this screen must outlive it.
  navigationController()->pushViewController(std::make_shared<DropboxCreateAccountController>(*this), true);
}

void DropboxLoginController::close() {
  // The whole modal stack goes: this screen's navigation controller was presented.
  platform::ViewController* top = navigationController() ? static_cast<platform::ViewController*>(navigationController()) : this;
  // With no presenting controller nothing is dismissed, but callers still go on to tell the
  // delegate.
  if (platform::ViewController* presenter = top->presentingViewController()) presenter->dismissModalViewController(true);
}

}  // namespace corvane

/*
 * Runs the account-creation screen: a grouped table of four text fields (first name, last name,
 * e-mail, password), where Return moves from field to field and Return in the last field, like the
 * Create button, calls create(). create() checks that each field has text, shows the loading
 * overlay and asks a rest client, made on first use, either to create the account or, once an
 * earlier attempt has created it, only to log in. The client's callbacks do the rest. A created
 * account is followed at once by a log-in with the same e-mail and password. A successful log-in
 * closes the whole modal stack and reports to the login screen's delegate. isBusy() is the
 * overlay's visibility, and it blocks row taps and repeat requests while a request runs.
 */
#include "app/DropboxCreateAccountController.h"

#include "app/DropboxLoginController.h"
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

// This screen becomes the delegate of every field, so Return in any of them reaches
// shouldReturn().
DropboxCreateAccountController::DropboxCreateAccountController(DropboxLoginController& loginController)
    : TableViewController(platform::TableView::Style::Grouped), loginController_(loginController) {
  setTitle(kTitle);
  navigationItem().setRightBarButtonItem(
      std::make_shared<platform::BarButtonItem>(kCreate, [this] { create(); }, platform::BarButtonItem::Style::Done));
  firstName_.setPlaceholder(kFirstNamePlaceholder);
  lastName_.setPlaceholder(kLastNamePlaceholder);
  email_.setPlaceholder(kEmailPlaceholder);
  email_.setKeyboardType(platform::TextField::KeyboardType::EmailAddress);
  email_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  email_.setAutocorrection(false);
  password_.setPlaceholder(kRequired);
  password_.setSecureTextEntry(true);
  // The first three fields get Next and the password gets Done, matching the row order that
  // shouldReturn() uses to move focus.
  for (platform::TextField* f : {&firstName_, &lastName_, &email_}) {
    f->setReturnKeyType(platform::TextField::ReturnKeyType::Next);
    f->setDelegate(this);
  }
  password_.setReturnKeyType(platform::TextField::ReturnKeyType::Done);
  password_.setDelegate(this);
}

// Dismisses the overlay so that a screen released in the middle of a request does not leave it
// covering the window.
DropboxCreateAccountController::~DropboxCreateAccountController() { loading_.dismiss(); }

// Made on first use against the shared session of that moment; this screen is its delegate, so its
// results arrive in the four private callbacks.
DropboxRestClient& DropboxCreateAccountController::restClient() {
  if (!restClient_) {
    restClient_ = std::make_unique<DropboxRestClient>(DropboxSession::sharedSession());
    restClient_->setDelegate(this);
  }
  return *restClient_;
}

// Maps table rows 0 to 3 to the fields in display order; any other row gives null, e.g. field(4)
// is nullptr.
platform::TextField* DropboxCreateAccountController::field(size_t row) {
  platform::TextField* fields[] = {&firstName_, &lastName_, &email_, &password_};
  return row < 4 ? fields[row] : nullptr;
}

std::shared_ptr<platform::TableViewCell> DropboxCreateAccountController::cellForRow(platform::TableView&,
                                                                                    platform::IndexPath indexPath) {
  // labels is indexed without a bound check, so it relies on the table asking only for the 4 rows
  // that numberOfRows() reports.
  static const char* labels[] = {kFirstName, kLastName, kEmail, kPassword};
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setText(labels[indexPath.row]);
  cell->setEditor(field(indexPath.row));
  return cell;
}

void DropboxCreateAccountController::didSelectRow(platform::TableView&, platform::IndexPath indexPath) {
  // Taps are ignored while busy, and a row with no field does nothing.
  if (auto* f = field(indexPath.row); f && !isBusy()) f->becomeFirstResponder();
}

// Focuses the first name on every appearance, whereas the login screen does so only on its first.
void DropboxCreateAccountController::viewDidAppear(bool) { firstName_.becomeFirstResponder(); }

// For rows 0 to 2, focus moves to the next row's field, e.g. Return in the e-mail field (row 2)
// focuses the password (row 3); Return in the password runs create().
bool DropboxCreateAccountController::shouldReturn(platform::TextField& f) {
  for (size_t row = 0; row < 3; ++row) {
    if (field(row) == &f) {
      field(row + 1)->becomeFirstResponder();
      return false;
    }
  }
  create();
  return false;
}

void DropboxCreateAccountController::create() {
  // A second tap while the overlay shows sends nothing.
  if (isBusy()) return;
  // Fields are checked in display order and only the first empty one is reported; returning the
  // void alert() call ends create() there.
  if (firstName_.text().empty()) return alert(kFirstNameRequired, kEnterFirstName);
  if (lastName_.text().empty()) return alert(kLastNameRequired, kEnterLastName);
  if (email_.text().empty()) return alert(kEmailRequired, kEnterEmail);
  if (password_.text().empty()) return alert(kPasswordRequired, kEnterPassword);
  // Takes focus off every field before the overlay is shown.
  for (size_t row = 0; row < 4; ++row) field(row)->resignFirstResponder();
  loading_.show();
  // hasCreatedAccount_ is set only by restClientCreatedAccount(), so a retry after a failed log-in
  // only logs in with the same e-mail and password.
  if (hasCreatedAccount_) {
    restClient().loginWithEmail(email_.text(), platform::SecretText(password_.text()));
  } else {
    restClient().createAccount(email_.text(), platform::SecretText(password_.text()), firstName_.text(),
                               lastName_.text());
  }
}

// The overlay stays up: the log-in follows at once with the texts still in the fields, and that
// log-in's own callbacks dismiss the overlay.
void DropboxCreateAccountController::restClientCreatedAccount(DropboxRestClient& client) {
  hasCreatedAccount_ = true;
  client.loginWithEmail(email_.text(), platform::SecretText(password_.text()));
}

// Dismissing the overlay clears isBusy(), so the user can edit and tap Create again;
// hasCreatedAccount_ is still false, so that retry creates again.
void DropboxCreateAccountController::createAccountFailedWithError(DropboxRestClient&, const platform::Error& error) {
  loading_.dismiss();
  alert(kCreateFailed, dropboxFailureMessage(error, kUnknownError));
}

// Clears the password text, then dismisses the modal stack from the login screen's navigation
// controller, or from the login screen itself when it has none.
void DropboxCreateAccountController::restClientDidLogin(DropboxRestClient&) {
  loading_.dismiss();
  password_.setText({});
  DropboxLoginController& login = loginController_;
  // Dismissing the modal stack releases this screen: nothing of it is used afterwards.
  platform::ViewController* top = login.navigationController() ? static_cast<platform::ViewController*>(login.navigationController()) : &login;
  // Needs this screen to be owned by a shared_ptr, as the login screen's createAccount() makes it;
  // keep lasts to the end of the method.
  auto keep = shared_from_this();
  if (platform::ViewController* presenter = top->presentingViewController()) presenter->dismissModalViewController(true);
  // The delegate is told after the dismissal has started, with the login controller, not this
  // screen, as the one that logged in.
  if (login.delegate()) login.delegate()->loginControllerDidLogin(login);
}

// Unlike a create failure, the error's text is not shown, only a generic retry message.
void DropboxCreateAccountController::loginFailedWithError(DropboxRestClient&, const platform::Error&) {
  loading_.dismiss();
  // The account exists now: these two name it and stay as they are.
  email_.setEnabled(false);
  password_.setEnabled(false);
  // create() now takes the log-in branch, so a retry sends only the locked e-mail and password;
  // names edited afterwards are not sent.
  alert(kLoginFailed, kTryAgain);
}

}  // namespace corvane

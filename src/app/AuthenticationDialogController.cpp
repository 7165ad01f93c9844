/*
 * The login sheet is a grouped table with one row per section: the host in section 0, then user,
 * password and, when needsDomain, domain. The completion is called once at most: finish moves it
 * out before calling it, and the destructor answers nothing if it was never called. The presenter
 * walks to the topmost modal screen and shows the sheet there inside a navigation controller as a
 * form sheet. With no application or root screen it answers nothing at once.
 */
#include "app/AuthenticationDialogController.h"

#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace corvane {

AuthenticationDialogController::AuthenticationDialogController(AuthenticationDialogContent content,
                                                               AuthenticationDialogPresenter::Completion done)
    : TableViewController(platform::TableView::Style::Grouped), content_(std::move(content)), done_(std::move(done)) {
  setTitle(content_.host);
  navigationItem().setLeftBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Cancel, [this] { cancel(); }));
  navigationItem().setRightBarButtonItem(
      std::make_shared<platform::BarButtonItem>(kLogin, [this] { login(); }, platform::BarButtonItem::Style::Done));
  user_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  user_.setAutocorrection(false);
  password_.setSecureTextEntry(true);
  domain_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  domain_.setAutocorrection(false);
  // With the controller as their delegate, Return in any field goes through shouldReturn.
  for (platform::TextField* f : {&user_, &password_, &domain_}) f->setDelegate(this);
}

AuthenticationDialogController::~AuthenticationDialogController() {
  // A sheet taken away without an answer counts as cancelled: the request must not wait for ever.
  if (auto done = std::move(done_)) done(std::nullopt);
}

// Section 3 exists only with needsDomain; the host section and any other section give null, so
// selecting the host row focuses nothing.
platform::TextField* AuthenticationDialogController::field(size_t section) {
  switch (section) {
    case 1: return &user_;
    case 2: return &password_;
    case 3: return content_.needsDomain ? &domain_ : nullptr;
    default: return nullptr;
  }
}

std::shared_ptr<platform::TableViewCell> AuthenticationDialogController::cellForRow(platform::TableView&,
                                                                                    platform::IndexPath indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>();
  if (indexPath.section == 0) {
    cell->setText(content_.host);
    cell->setSelectable(false);
    return cell;
  }
  // Indexed by section; the empty first label is never shown, since section 0 returned above.
  static const char* labels[] = {"", kUser, kPassword, kDomain};
  cell->setText(labels[indexPath.section]);
  cell->setEditor(field(indexPath.section));
  return cell;
}

std::optional<std::string> AuthenticationDialogController::titleForHeader(platform::TableView&, size_t section) {
  if (section == 0) return content_.title;
  if (section == 1 && content_.realm) return *content_.realm;
  return std::nullopt;
}

std::optional<std::string> AuthenticationDialogController::titleForFooter(platform::TableView& table, size_t section) {
  // Only the last section has a footer: section 2 without a domain, section 3 with one.
  if (section + 1 == numberOfSections(table)) return content_.footer;
  return std::nullopt;
}

void AuthenticationDialogController::didSelectRow(platform::TableView&, platform::IndexPath indexPath) {
  if (auto* f = field(indexPath.section)) f->becomeFirstResponder();
}

void AuthenticationDialogController::viewDidAppear(bool) { user_.becomeFirstResponder(); }

// Return moves from user to password, from password to domain when a domain is asked for, and
// otherwise logs in.
bool AuthenticationDialogController::shouldReturn(platform::TextField& f) {
  if (&f == &user_) {
    password_.becomeFirstResponder();
  } else if (&f == &password_ && content_.needsDomain) {
    domain_.becomeFirstResponder();
  } else {
    login();
  }
  return false;
}

void AuthenticationDialogController::login() {
  AuthenticationDialogAnswer answer{user_.text(), platform::SecretText(password_.text()),
                                    content_.needsDomain ? domain_.text() : std::string()};
  finish(std::move(answer));
}

void AuthenticationDialogController::cancel() { finish(std::nullopt); }

void AuthenticationDialogController::finish(std::optional<AuthenticationDialogAnswer> answer) {
  // Cleared explicitly (a moved-from function is left in an unspecified state), so a second tap or
  // the later destructor finds nothing to call.
  auto done = std::move(done_);
  done_ = nullptr;
  // The typed password is wiped from the field whether the sheet was answered or cancelled.
  password_.setText({});
  if (!done) return;
  // When presented through the presenter below, the navigation controller is what was presented,
  // so its presenter is the one that dismisses.
  platform::ViewController* top = navigationController() ? static_cast<platform::ViewController*>(navigationController()) : this;
  if (platform::ViewController* presenter = top->presentingViewController()) presenter->dismissModalViewController(true);
  done(std::move(answer));
}

void AppAuthenticationDialogPresenter::present(const AuthenticationDialogContent& content, Completion done) {
  // Without an application or a root screen there is nowhere to show the sheet; the request gets
  // its answer at once so it does not wait.
  platform::Application* application = platform::Application::sharedIfAny();
  platform::ViewController* top = application ? application->window().rootViewController() : nullptr;
  if (!top) {
    done(std::nullopt);
    return;
  }
  while (platform::ViewController* presented = top->modalViewController()) top = presented;
  auto sheet = std::make_shared<AuthenticationDialogController>(content, std::move(done));
  auto navigation = std::make_shared<platform::NavigationController>(sheet);
  navigation->setModalPresentationStyle(platform::ViewController::ModalPresentationStyle::FormSheet);
  top->presentModalViewController(navigation, true);
}

}  // namespace corvane

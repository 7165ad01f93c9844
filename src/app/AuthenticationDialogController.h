#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/AuthenticationDialog.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

// The login sheet of the HTTP client as a screen: the host and what the
// server asks for, a field per credential ("User", "Password" and, for NTLM,
// "Domain"), "Login" and "Cancel". Presented by AppAuthenticationDialogPresenter.
class AuthenticationDialogController : public platform::TableViewController, public platform::TextFieldDelegate {
 public:
  static constexpr char kLogin[] = "Login";
  static constexpr char kUser[] = "User";
  static constexpr char kPassword[] = "Password";
  static constexpr char kDomain[] = "Domain";

  AuthenticationDialogController(AuthenticationDialogContent content, AuthenticationDialogPresenter::Completion done);
  ~AuthenticationDialogController() override;

  void login();
  void cancel();
  const AuthenticationDialogContent& content() const { return content_; }

  size_t numberOfSections(platform::TableView&) override { return content_.needsDomain ? 4 : 3; }
  size_t numberOfRows(platform::TableView&, size_t) override { return 1; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t section) override;
  std::optional<std::string> titleForFooter(platform::TableView&, size_t section) override;
  void didSelectRow(platform::TableView&, platform::IndexPath indexPath) override;
  void viewDidAppear(bool animated) override;
  bool shouldReturn(platform::TextField& field) override;

 private:
  platform::TextField* field(size_t section);
  void finish(std::optional<AuthenticationDialogAnswer> answer);

  AuthenticationDialogContent content_;
  AuthenticationDialogPresenter::Completion done_;
  platform::TextField user_, password_, domain_;
};

// Shows the HTTP client's login sheets over whatever screen is on top.
class AppAuthenticationDialogPresenter : public AuthenticationDialogPresenter {
 public:
  void present(const AuthenticationDialogContent& content, Completion done) override;
};

}  // namespace corvane

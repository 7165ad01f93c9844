#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/SecretText.h"

namespace corvane {

class HttpRequest;

// What the login sheet shows for one challenge.
struct AuthenticationDialogContent {
  enum Type { kServer = 0, kProxy = 1 };
  Type type = kServer;
  // "Login to this secure server." or "Login to this secure proxy server."
  std::string title;
  // The URL's host, or the proxy host.
  std::string host;
  // The header of the first field's section.
  std::optional<std::string> realm;
  // NTLM asks for the account domain too.
  bool needsDomain = false;
  // Under the last field: whether the password can be read on the way.
  std::string footer;
};

// What the user typed, when they chose "Login".
struct AuthenticationDialogAnswer {
  std::string user;
  platform::SecretText password;
  std::string domain;
};

// The screens' side of the login sheet: the application installs one; the
// HTTP client has no screens of its own.
class AuthenticationDialogPresenter {
 public:
  using Completion = std::function<void(std::optional<AuthenticationDialogAnswer>)>;
  virtual ~AuthenticationDialogPresenter() = default;
  // Called on the main thread; shows the sheet and calls `done` exactly once
  // on the main thread, with the answer or nothing for "Cancel".
  virtual void present(const AuthenticationDialogContent& content, Completion done) = 0;
};

// The login sheet a request shows when it needs credentials and may ask the
// user: "Login" puts the typed credentials on the request (server or proxy
// side) and retries it, "Cancel" fails it with code 3 (its status is kept).
// One sheet is shown at a time; later requests wait for their turn. The
// request may run on any thread: the sheet lives on the main thread and its
// answer goes back to the request's own loop.
class AuthenticationDialog {
 public:
  static constexpr char kServerTitle[] = "Login to this secure server.";
  static constexpr char kProxyTitle[] = "Login to this secure proxy server.";
  static constexpr char kInTheClearFooter[] = "Password will be sent in the clear.";
  static constexpr char kSecurelyFooter[] = "Password will be sent securely.";

  // Process-wide; null: no sheet can be shown (the request fails as if the
  // dialog were not allowed). The presenter must outlive its installation.
  static void setPresenter(AuthenticationDialogPresenter* presenter);
  static bool isAvailable();

  static void presentAuthenticationDialogForRequest(const std::shared_ptr<HttpRequest>& request);
  static void presentProxyAuthenticationDialogForRequest(const std::shared_ptr<HttpRequest>& request);

  // The texts and fields of the sheet for a request's challenge.
  static AuthenticationDialogContent contentFor(const HttpRequest& request, AuthenticationDialogContent::Type type);

 private:
  static void present(const std::shared_ptr<HttpRequest>& request, AuthenticationDialogContent::Type type);
};

}  // namespace corvane

#pragma once

namespace corvane {

class DropboxLoginController;

// Who opened the link screen learns how it ended.
class DropboxLoginControllerDelegate {
 public:
  virtual ~DropboxLoginControllerDelegate() = default;
  // The account is linked.
  virtual void loginControllerDidLogin(DropboxLoginController&) {}
  // The user gave up.
  virtual void loginControllerDidCancel(DropboxLoginController&) {}
};

}  // namespace corvane

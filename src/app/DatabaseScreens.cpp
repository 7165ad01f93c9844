/*
 * Implements the factories that create the database screens. The unlock prompt is the same
 * password prompt, switched to reopen mode, for a local file, and it holds the database view that
 * waits behind it.
 */
#include "app/DatabaseScreens.h"

#include "app/KdbViewController.h"
#include "app/PasswordViewController.h"

namespace corvane {

std::shared_ptr<platform::ViewController> makeKdbView(Navigator& navigator) {
  return std::make_shared<KdbViewController>(navigator);
}

std::shared_ptr<platform::ViewController> makePasswordView(Navigator& navigator, const std::string& filename, bool remote) {
  return std::make_shared<PasswordViewController>(navigator, filename, remote);
}

std::shared_ptr<platform::ViewController> makeUnlockView(Navigator& navigator, const std::string& filename,
                                                         std::shared_ptr<platform::ViewController> kdbView) {
  // Unlock always treats the file as local.
  auto prompt = std::make_shared<PasswordViewController>(navigator, filename, false);
  prompt->set_isReopen(true);
  prompt->set_kdbview(std::move(kdbView));
  return prompt;
}

}  // namespace corvane

#pragma once
#include <memory>
#include <string>

// How the application shell creates the database screens without knowing their classes.
namespace corvane {
class Navigator;
namespace platform { class ViewController; }
// The KdbViewController for the open database's root group.
std::shared_ptr<platform::ViewController> makeKdbView(Navigator& navigator);
// The password prompt: open mode for a file of the list (remote=false) or a remote file (remote=true).
std::shared_ptr<platform::ViewController> makePasswordView(Navigator& navigator, const std::string& filename,
                                                           bool remote);
// The unlock prompt shown by auto-lock: holds the waiting database screen; a correct password calls
// navigator.showKdbWithView(kdbView), Cancel calls navigator.showMainView().
std::shared_ptr<platform::ViewController> makeUnlockView(Navigator& navigator, const std::string& filename,
                                                         std::shared_ptr<platform::ViewController> kdbView);
}  // namespace corvane

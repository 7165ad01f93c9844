#include "platform/DesktopClipboard.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Subprocess.h"

namespace corvane::platform {
namespace {

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

bool onPath(const char* program) { return Subprocess::findExecutable(program).has_value(); }

}  // namespace

DesktopClipboard::DesktopClipboard(std::string kind, std::vector<std::string> copy, std::vector<std::string> clear,
                                   std::vector<std::string> paste)
    : kind_(std::move(kind)), copy_(std::move(copy)), clear_(std::move(clear)), paste_(std::move(paste)) {}

std::unique_ptr<DesktopClipboard> DesktopClipboard::detect() {
  if (environmentSet("WAYLAND_DISPLAY") && onPath("wl-copy") && onPath("wl-paste")) {
    return std::unique_ptr<DesktopClipboard>(new DesktopClipboard(
        "wayland", {"wl-copy", "--type", "text/plain;charset=utf-8"}, {"wl-copy", "--clear"},
        {"wl-paste", "--no-newline", "--type", "text/plain"}));
  }
  if (environmentSet("DISPLAY")) {
    if (onPath("xclip")) {
      return std::unique_ptr<DesktopClipboard>(new DesktopClipboard(
          "xclip", {"xclip", "-selection", "clipboard", "-in"}, {"xclip", "-selection", "clipboard", "-in"},
          {"xclip", "-selection", "clipboard", "-out"}));
    }
    if (onPath("xsel")) {
      return std::unique_ptr<DesktopClipboard>(new DesktopClipboard(
          "xsel", {"xsel", "--clipboard", "--input"}, {"xsel", "--clipboard", "--clear"},
          {"xsel", "--clipboard", "--output"}));
    }
  }
  return nullptr;
}

bool DesktopClipboard::write(const std::string& text, bool /*sensitive*/) {
  // None of these programs can offer a second target beside the text, so the
  // password-manager hint cannot be attached through them.
  auto result = Subprocess::run(text.empty() ? clear_ : copy_, text, false, kTimeoutSeconds);
  if (!result || result->exitStatus != 0) return false;
  // The X11 programs return before the background process they leave behind
  // owns the selection; until it does, reading gives the old text, which
  // would look like another program's copy. Wait for the new text to show.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kTimeoutSeconds);
  for (;;) {
    std::optional<std::string> current = read();
    if (text.empty() ? (!current || current->empty()) : current == text) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<std::string> DesktopClipboard::read() {
  auto result = Subprocess::run(paste_, "", true, kTimeoutSeconds);
  if (!result || result->exitStatus != 0) return std::nullopt;
  return result->output;
}

}  // namespace corvane::platform

#pragma once

#include <cstdint>
#include <optional>

#include "app/AppClock.h"
#include "platform/ui/Application.h"

namespace corvane {
namespace platform {
class Pasteboard;
class SecretText;
}  // namespace platform
class Settings;

// Empties the clipboard a set time after something was copied into it (the
// "clipboard" setting, 1 to 300 seconds), unless something else was copied
// meanwhile: only the latest copy is emptied, and what another program put on
// the desktop clipboard is never wiped. Main thread only.
class ClipboardClearer {
 public:
  ClipboardClearer(platform::Pasteboard& pasteboard, Settings& settings, AppClock& clock);
  ~ClipboardClearer();
  ClipboardClearer(const ClipboardClearer&) = delete;
  ClipboardClearer& operator=(const ClipboardClearer&) = delete;

  // Puts the text on the pasteboard (marked as a password where the desktop
  // can keep it out of clipboard histories); the wait starts from the change.
  void copy(const platform::SecretText& text, bool isPassword);
  // The pasteboard changed: start a wait for the new text.
  void handlePasteboardNotification();
  // Quitting: the desktop clipboard outlives the program, so a copy still
  // waiting to be emptied is emptied now.
  void clearPendingNow();
  bool isWaiting() const { return wait_.has_value(); }

 private:
  struct Wait {
    int64_t changeCount = 0;
    AppClock::TimerId timer = 0;
    platform::Application::BackgroundTaskId task = platform::Application::kInvalidBackgroundTask;
  };
  void endWait();
  void waitEnded();

  platform::Pasteboard& pasteboard_;
  Settings& settings_;
  AppClock& clock_;
  std::optional<Wait> wait_;
};

}  // namespace corvane

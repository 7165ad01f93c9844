/*
 * Watches the pasteboard's change notifications. Each change to non-empty text, with clearing
 * switched on, replaces any earlier wait with one that records the pasteboard's change count, a
 * timer and a background task. When the timer fires, the pasteboard is emptied only if its change
 * count is still the recorded one, so nothing was copied since. endWait cancels the timer, ends
 * the task and drops the wait; the destructor removes the observer before ending it.
 */
#include "app/ClipboardClearer.h"

#include <string>

#include "app/Settings.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/SecretText.h"

namespace corvane {

ClipboardClearer::ClipboardClearer(platform::Pasteboard& pasteboard, Settings& settings, AppClock& clock)
    : pasteboard_(pasteboard), settings_(settings), clock_(clock) {
  platform::NotificationCenter::defaultCenter().addObserver(this, platform::kPasteboardChangedNotification, &pasteboard_,
                                                            [this](const platform::Notification&) {
                                                              handlePasteboardNotification();
                                                            });
}

ClipboardClearer::~ClipboardClearer() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  endWait();
}

void ClipboardClearer::copy(const platform::SecretText& text, bool isPassword) {
  // The pasteboard keeps its text as a plain string; the desktop clipboard
  // program gets it on its standard input.
  pasteboard_.setString(std::string(text.view()), isPassword);
}

void ClipboardClearer::handlePasteboardNotification() {
  std::optional<std::string> text = pasteboard_.string();
  bool empty = !text || text->empty();
  // This copy may hold a password, so it is zeroed before being dropped.
  if (text) std::fill(text->begin(), text->end(), '\0');
  if (empty) return;  // emptying is a change too
  int64_t seconds = settings_.clipboard();
  if (!Settings::clearsClipboard(seconds)) return;
  // Only the latest copy is emptied: an earlier wait would find another change count anyway.
  endWait();
  Wait wait;
  // Read after the change, so any later copy gives a different count.
  wait.changeCount = pasteboard_.changeCount();
  if (auto* app = platform::Application::sharedIfAny()) wait.task = app->beginBackgroundTask([] {});
  wait.timer = clock_.schedule(static_cast<double>(seconds), [this] { waitEnded(); });
  wait_ = wait;
}

void ClipboardClearer::waitEnded() {
  if (!wait_) return;
  int64_t expected = wait_->changeCount;
  // The timer has already fired, so endWait must not cancel it.
  wait_->timer = 0;
  endWait();
  if (pasteboard_.changeCount() == expected) {
    platform::log("clipboard emptied");
    // Emptying changes the pasteboard again; that notification finds empty text and starts no new
    // wait.
    pasteboard_.setString("");
  }
}

void ClipboardClearer::clearPendingNow() {
  if (!wait_) return;
  int64_t expected = wait_->changeCount;
  endWait();
  // The same check as when the timer fires, without waiting for it.
  if (pasteboard_.changeCount() == expected) pasteboard_.setString("");
}

void ClipboardClearer::endWait() {
  if (!wait_) return;
  if (wait_->timer) clock_.cancel(wait_->timer);
  if (wait_->task != platform::Application::kInvalidBackgroundTask)
    if (auto* app = platform::Application::sharedIfAny()) app->endBackgroundTask(wait_->task);
  wait_.reset();
}

}  // namespace corvane

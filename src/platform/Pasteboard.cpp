#include "platform/Pasteboard.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

namespace corvane::platform {

Pasteboard::Pasteboard(std::unique_ptr<DesktopClipboard> desktop) : desktop_(std::move(desktop)) {}

Pasteboard& Pasteboard::generalPasteboard() {
  // Never destroyed: the clipboard clearing may still use it while the process exits.
  static auto* pasteboard = new Pasteboard(DesktopClipboard::detect());
  return *pasteboard;
}

void Pasteboard::noticeDesktopChangesLocked() {
  if (!desktop_) return;
  std::optional<std::string> current = desktop_->read();
  if (desktopSeen_ && *desktopSeen_ == current) return;
  bool firstLook = !desktopSeen_;
  desktopSeen_ = current;
  // What another program copied becomes the pasteboard's text; an emptied
  // desktop clipboard leaves the last text in place.
  if (current && current != text_) {
    text_ = current;
    if (!firstLook) ++changeCount_;
  }
}

std::optional<std::string> Pasteboard::string() {
  std::lock_guard lock(mutex_);
  noticeDesktopChangesLocked();
  return text_;
}

int64_t Pasteboard::changeCount() {
  std::lock_guard lock(mutex_);
  noticeDesktopChangesLocked();
  return changeCount_;
}

void Pasteboard::setString(std::string text, bool sensitive) {
  {
    std::lock_guard lock(mutex_);
    if (desktop_ && desktop_->write(text, sensitive)) desktopSeen_ = text.empty() ? std::nullopt : std::optional(text);
    text_ = std::move(text);
    ++changeCount_;
  }
  postChanged();
}

void Pasteboard::postChanged() {
  auto post = [this] { NotificationCenter::defaultCenter().postNotificationName(kPasteboardChangedNotification, this); };
  if (RunLoop::isMainThread()) {
    post();
  } else {
    RunLoop::performOnMainThread(post, false);
  }
}

}  // namespace corvane::platform

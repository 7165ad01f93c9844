#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/DesktopClipboard.h"

namespace corvane::platform {

// Posted on the main thread after every change made through a pasteboard;
// the notification's object is the pasteboard.
inline constexpr char kPasteboardChangedNotification[] = "UIPasteboardChangedNotification";

// The general pasteboard: a text and a change count that rises on every
// change. Every change is mirrored to the desktop clipboard when one is
// reachable, and the desktop clipboard is read back to notice text other
// programs put there: such a change raises the change count too (so that a
// pending clear does not wipe what another program copied) but posts no
// notification. Without a desktop clipboard it works inside the program only.
//
// Thread-safe: the clipboard clearing reads the count and writes the text
// from a background thread.
class Pasteboard {
 public:
  // Uses the given desktop clipboard; null keeps the pasteboard inside the program.
  explicit Pasteboard(std::unique_ptr<DesktopClipboard> desktop);
  Pasteboard(const Pasteboard&) = delete;
  Pasteboard& operator=(const Pasteboard&) = delete;

  // The process-wide pasteboard, mirrored to the desktop clipboard detected
  // when it is first used.
  static Pasteboard& generalPasteboard();

  std::optional<std::string> string();
  // `sensitive` marks a password for the desktop where it can be marked.
  void setString(std::string text, bool sensitive = false);
  int64_t changeCount();

  bool hasDesktopClipboard() const { return desktop_ != nullptr; }

 private:
  void noticeDesktopChangesLocked();
  void postChanged();

  std::mutex mutex_;
  std::unique_ptr<DesktopClipboard> desktop_;
  std::optional<std::string> text_;
  int64_t changeCount_ = 0;
  // The desktop clipboard's text as last written or read; unknown before the first look.
  std::optional<std::optional<std::string>> desktopSeen_;
};

}  // namespace corvane::platform

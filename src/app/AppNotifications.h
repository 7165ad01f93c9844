#pragma once

// Names of the notifications the screens of the application post to one
// another on the default notification centre.
namespace corvane {

// A modal screen closed. "DismissModalViewOK" carries the closing screen as
// its object (the screen's ViewController pointer); the other two carry none.
inline constexpr char kDismissModalViewOKNotification[] = "DismissModalViewOK";
inline constexpr char kDismissModalViewCancelNotification[] = "DismissModalViewCancel";
inline constexpr char kDismissModalViewDoneNotification[] = "DismissModalViewDone";
// An entry or group changed.
inline constexpr char kEntryUpdatedNotification[] = "EntryUpdated";
// Posted by the application delegate each time Corvane becomes active.
inline constexpr char kApplicationDidBecomeActiveNotification[] = "applicationDidBecomeActive";

}  // namespace corvane

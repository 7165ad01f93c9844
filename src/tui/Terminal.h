#pragma once

#include <string>

namespace corvane::tui {

// The curses session on the controlling terminal: raw-ish key input (cbreak,
// no echo, keypad), the alternate screen and colours while it lives, and the
// terminal as it was when it goes. Only one at a time.
class Terminal {
 public:
  // Throws std::runtime_error when the terminal cannot be used (unknown TERM).
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int height() const;
  int width() const;
  bool hasColors() const { return colors_; }

  // Takes the new size of the terminal after it changed.
  void resize();
  // Leaves the screen for a while (suspend) and comes back.
  void leave();
  void enter();

  // For crash signals: puts the terminal back as it was, using only
  // async-signal-safe calls. Does nothing when no session is open.
  static void emergencyRestore();

 private:
  bool colors_ = false;
};

}  // namespace corvane::tui

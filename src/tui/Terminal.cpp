/*
 * Owns the one curses screen, tracked by a file-scope pointer, and sets up cbreak, no echo, keypad
 * keys, non-blocking input and three colour pairs. At construction it also saves the original
 * termios modes and builds ahead of time the bytes that undo focus reports, attributes, cursor,
 * keypad and the alternate screen. With these ready, emergencyRestore needs only tcsetattr and
 * write inside a crash handler. leave and enter bracket a suspend, and resize reads the new size
 * from the kernel.
 */
#include "tui/Terminal.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

namespace corvane::tui {
namespace {

// Terminal focus reports (a window of the desktop gains or loses the focus).
constexpr const char* kFocusReportsOn = "\033[?1004h";
constexpr const char* kFocusReportsOff = "\033[?1004l";
constexpr int kEscapeDelayMs = 25;

// What a crash handler needs, prepared while it is safe: the terminal modes
// before curses changed them and the sequences that leave curses' screen.
struct Restore {
  std::atomic<bool> active{false};
  termios modes{};
  char sequence[256] = {};
  size_t length = 0;
};
Restore restore;
SCREEN* session = nullptr;

void appendCapability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  // tigetstr returns null for an absent capability and (char*)-1 for one that is not a string.
  // Both are skipped.
  if (!value || value == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(value);
  // A capability that no longer fits in the buffer is left out.
  if (restore.length + n >= sizeof restore.sequence) return;
  std::memcpy(restore.sequence + restore.length, value, n);
  restore.length += n;
}

void prepareEmergencyRestore() {
  restore.length = 0;
  size_t n = std::strlen(kFocusReportsOff);
  std::memcpy(restore.sequence, kFocusReportsOff, n);
  restore.length = n;
  appendCapability("sgr0");
  appendCapability("cnorm");
  appendCapability("rmkx");
  appendCapability("rmcup");
  restore.sequence[restore.length++] = '\r';
  restore.sequence[restore.length++] = '\n';
}

}  // namespace

Terminal::Terminal() {
  if (session) throw std::runtime_error("a terminal session is open already");
  bool haveModes = ::tcgetattr(STDIN_FILENO, &restore.modes) == 0;
  session = newterm(nullptr, stdout, stdin);
  if (!session) throw std::runtime_error("cannot use this terminal (is TERM set?)");
  set_term(session);
  prepareEmergencyRestore();
  // The emergency restore is armed only when the original modes could be read. Otherwise it stays
  // a no-op.
  restore.active.store(haveModes);
  cbreak();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  // A short escape delay makes a lone Esc register quickly instead of waiting for the rest of a
  // key sequence.
  set_escdelay(kEscapeDelayMs);
  curs_set(0);
  colors_ = has_colors();
  if (colors_) {
    start_color();
    use_default_colors();
    init_pair(1, COLOR_BLUE, -1);   // links and prominent buttons
    init_pair(2, COLOR_WHITE, COLOR_BLUE);  // bars
    init_pair(3, COLOR_BLACK, COLOR_WHITE);  // dialogs
  }
  ::write(STDOUT_FILENO, kFocusReportsOn, std::strlen(kFocusReportsOn));
}

Terminal::~Terminal() {
  ::write(STDOUT_FILENO, kFocusReportsOff, std::strlen(kFocusReportsOff));
  // The restore is disarmed before endwin puts the terminal back in the normal way.
  restore.active.store(false);
  endwin();
  delscreen(session);
  session = nullptr;
}

int Terminal::height() const { return LINES; }
int Terminal::width() const { return COLS; }

void Terminal::resize() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) resizeterm(size.ws_row, size.ws_col);
  // clearok forces a full repaint on the next refresh, since what the terminal shows may no longer
  // match curses' copy.
  clearok(curscr, TRUE);
}

void Terminal::leave() {
  ::write(STDOUT_FILENO, kFocusReportsOff, std::strlen(kFocusReportsOff));
  // def_prog_mode saves the curses modes so that reset_prog_mode in enter can bring them back.
  def_prog_mode();
  endwin();
}

void Terminal::enter() {
  reset_prog_mode();
  ::write(STDOUT_FILENO, kFocusReportsOn, std::strlen(kFocusReportsOn));
  resize();
}

void Terminal::emergencyRestore() {
  // exchange makes the restore run at most once, even when several crash signals arrive.
  if (!restore.active.exchange(false)) return;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.modes);
  ssize_t ignored = ::write(STDOUT_FILENO, restore.sequence, restore.length);
  (void)ignored;
}

}  // namespace corvane::tui

/*
 * Runs the terminal interface on the shared run loop. Stdin readiness triggers readKeys, a
 * repeating timer reaps finished child processes and redraws, and a signal watcher turns signals
 * into quitting, resizing and suspending. Before each key and each drawing, refreshLayout fetches
 * the window's current layout and reconciles the view state with it: a new screen resets cursor
 * and scroll, a new first responder moves the cursor to its element, and a changed dialog resets
 * the dialog cursor. Keys then go to the window, the dialog, the element under the cursor or
 * cursor movement. Addresses the application opens are shown on the status line and, in a desktop
 * session, handed to xdg-open.
 */
#include "tui/FrontEnd.h"

#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <limits>

#include "platform/Log.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

extern char** environ;

namespace corvane::tui {
namespace {

using platform::ScreenLayout;
using Kind = ScreenLayout::Element::Kind;

constexpr double kTickSeconds = 0.2;  // redraws what background work changed; animates the busy overlay
constexpr unsigned kEscape = 27;
constexpr unsigned kTab = '\t';
constexpr unsigned kBackspaceAscii = 127;
constexpr unsigned kControlH = 8;
constexpr unsigned kControlR = 18;
// Codes just above the curses key range, bound in the constructor to the escape sequences
// terminals send when they gain or lose focus.
constexpr unsigned kFocusIn = KEY_MAX + 1;
constexpr unsigned kFocusOut = KEY_MAX + 2;
constexpr const char* kOpenMessage = "Open in a browser: ";

// Converts one wide character to its multibyte form in the current locale; a character that cannot
// be encoded gives an empty string.
std::string utf8(wchar_t wc) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  size_t n = std::wcrtomb(buffer, wc, &state);
  return n == static_cast<size_t>(-1) ? std::string() : std::string(buffer, n);
}

bool isEnter(bool functionKey, unsigned key) { return functionKey ? key == KEY_ENTER : (key == '\r' || key == '\n'); }

// Joins title, message and button labels with a separator byte so that refreshLayout can tell when
// a different dialog appears and reset the dialog cursor.
std::string dialogKey(const ScreenLayout::Dialog& d) {
  std::string key = d.title + "\x1f" + d.message;
  for (const auto& b : d.buttons) key += "\x1f" + b;
  return key;
}

}  // namespace

FrontEnd::FrontEnd(platform::Application& application, platform::RunLoop& loop)
    : application_(application),
      loop_(loop),
      renderer_(terminal_.hasColors()),
      signals_(loop, [this](int s) { handleSignal(s); }, &Terminal::emergencyRestore) {
  define_key("\033[I", static_cast<int>(kFocusIn));
  define_key("\033[O", static_cast<int>(kFocusOut));
  input_ = loop_.addFileDescriptor(STDIN_FILENO, platform::RunLoop::kRead, [this](uint32_t) { readKeys(); });
  ticker_ = loop_.addTimer(kTickSeconds, true, [this] {
    // Collects every exited child, such as openers started by openOutside, without blocking, so
    // none is left as a zombie.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    redraw();
  });
  // The destructor clears this handler and also cancels the timer and input source, so none of
  // these callbacks runs after this object is gone.
  application_.setURLHandler([this](const std::string& url) { openOutside(url); });
}

FrontEnd::~FrontEnd() {
  application_.setURLHandler(nullptr);
  loop_.cancelTimer(ticker_);
  loop_.removeFileDescriptor(input_);
}

int FrontEnd::run() {
  redraw();
  loop_.run();
  return status_;
}

void FrontEnd::showStatus(const std::string& text) {
  // Notices come from the program's own texts and addresses; keep control characters off the terminal.
  std::string shown;
  // Bytes of 0x80 and above pass unchanged, so multibyte UTF-8 text is kept.
  for (unsigned char c : text) shown += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  // Drawn with the next redraw: a notice may come from inside an action of
  // the current layout, which a redraw now would replace under it.
  state_.status = shown;
}

void FrontEnd::requestQuit(int status, bool interactive) {
  // Without a handler the program ends at once; with one, quit runs only if and when the handler
  // calls the callback.
  if (!terminationHandler_) return quit(status);
  terminationHandler_(interactive, [this, status] { quit(status); });
}

void FrontEnd::quit(int status) {
  status_ = status;
  loop_.stop();
}

void FrontEnd::refreshLayout() {
  layout_ = application_.window().layout();
  // A different screen starts with no cursor and scrolled to the top.
  if (layout_.screenId != state_.screenId) {
    state_.screenId = layout_.screenId;
    state_.cursor = ViewState::kNone;
    state_.scrollTop = 0;
  }
  platform::Responder* responder = application_.window().firstResponder();
  // Only a change of first responder moves the cursor, so the user's own cursor movement is not
  // undone on every refresh; if several elements share the responder, the last one wins.
  if (responder != lastResponder_) {
    lastResponder_ = responder;
    for (size_t i = 0; i < layout_.content.size(); ++i)
      if (responder && layout_.content[i].input == responder) state_.cursor = i;
  }
  // When the cursor is past the end or on an unselectable element, the nearest selectable element
  // is taken, searching forward from the old position first and then backward. For example, with
  // content [header, row, header, row] and cursor 2, the forward search picks 3; if the list
  // shrinks to three elements and the cursor is 3, from is 3, nothing lies forward, and the
  // backward search picks 1.
  if (state_.cursor >= layout_.content.size() || !layout_.content[state_.cursor].isSelectable()) {
    size_t from = state_.cursor == ViewState::kNone ? 0 : std::min(state_.cursor, layout_.content.size());
    state_.cursor = ViewState::kNone;
    for (size_t i = from; i < layout_.content.size() && state_.cursor == ViewState::kNone; ++i)
      if (layout_.content[i].isSelectable()) state_.cursor = i;
    for (size_t i = from; i-- > 0 && state_.cursor == ViewState::kNone;)
      if (layout_.content[i].isSelectable()) state_.cursor = i;
  }
  std::string dialog = layout_.dialog ? dialogKey(*layout_.dialog) : std::string();
  if (dialog != lastDialog_) {
    lastDialog_ = dialog;
    state_.dialogCursor = 0;
  }
}

void FrontEnd::redraw() {
  refreshLayout();
  renderer_.draw(layout_, state_);
}

bool FrontEnd::focusedInputVisible() const {
  for (const auto& e : layout_.content)
    if (e.focused && e.input) return true;
  return false;
}

void FrontEnd::readKeys() {
  wint_t key = 0;
  int kind;
  bool any = false;
  // Handles keys until wget_wch returns ERR, refreshing the layout before each one so that every
  // key acts on what the previous key produced; a single redraw follows the whole batch.
  while ((kind = wget_wch(stdscr, &key)) != ERR) {
    any = true;
    refreshLayout();
    handleKey(kind == KEY_CODE_YES, static_cast<unsigned>(key));
  }
  if (any) redraw();
}

void FrontEnd::handleKey(bool functionKey, unsigned key) {
  // Focus and resize events return early: they neither clear the status notice nor count as user
  // activity.
  if (functionKey && key == kFocusIn) return application_.becomeActive();
  if (functionKey && key == kFocusOut) return application_.resignActive();
  if (functionKey && key == KEY_RESIZE) return terminal_.resize();
  state_.status.clear();
  if (activityHandler_) activityHandler_();
  // While a dialog is shown it takes every key; while the busy overlay is shown, keys are dropped.
  if (layout_.dialog) return handleDialogKey(functionKey, key);
  if (layout_.busyTitle) return;
  platform::Window& window = application_.window();
  ScreenLayout::Element* current = state_.cursor < layout_.content.size() ? &layout_.content[state_.cursor] : nullptr;

  // Enter sends Return to a focused field under the cursor, otherwise taps the selectable element
  // under the cursor, and otherwise sends Return when any focused field is visible.
  if (isEnter(functionKey, key)) {
    if (current && current->input && current->focused) window.pressReturn();
    else if (current && current->isSelectable()) current->tap();
    else if (focusedInputVisible()) window.pressReturn();
    return;
  }
  if (!functionKey) {
    if (key == kEscape) {
      // When the window has nothing to cancel, Escape takes the focus out of the field instead.
      if (!window.cancel() && window.firstResponder()) window.setFirstResponder(nullptr);
    } else if (key == kControlR) {
      if (refreshHandler_) refreshHandler_();
    } else if (key == kTab) {
      cycleTab(1);
    } else if (key == kBackspaceAscii || key == kControlH) {
      window.deleteBackward();
    } else if (focusedInputVisible() && key >= 0x20) {
      window.typeText(utf8(static_cast<wchar_t>(key)));
    } else if (key == ' ' && current && current->switchOn && current->isSelectable()) {
      current->tap();
    } else {
      jumpToSection(utf8(static_cast<wchar_t>(key)));
    }
    return;
  }
  switch (key) {
    case KEY_UP: return moveCursor(-1, true);
    case KEY_DOWN: return moveCursor(1, true);
    case KEY_PPAGE: return movePage(-1);
    case KEY_NPAGE: return movePage(1);
    // Home and End place the cursor at an end and let moveCursor(0) settle on the nearest
    // selectable element.
    case KEY_HOME: state_.cursor = 0; state_.scrollTop = 0; return moveCursor(0, false);
    case KEY_END:
      state_.cursor = layout_.content.empty() ? 0 : layout_.content.size() - 1;
      state_.scrollTop = std::numeric_limits<int>::max() / 2;  // the drawing pins it to the last page
      return moveCursor(0, false);
    case KEY_BTAB: return cycleTab(-1);
    case KEY_BACKSPACE: return window.deleteBackward();
    case KEY_RIGHT:
      if (current && current->tapAccessory) current->tapAccessory();
      return;
    case KEY_DC:
      if (current && current->remove) current->remove();
      return;
    default: break;
  }
  // F1 to F12 map to indexes 0 to 11 of the bar items in the renderer's order; F3 with only two
  // items does nothing.
  if (key >= static_cast<unsigned>(KEY_F(1)) && key <= static_cast<unsigned>(KEY_F(12))) {
    auto items = Renderer::barItems(layout_);
    size_t index = key - static_cast<unsigned>(KEY_F(1));
    if (index < items.size() && items[index]->enabled && items[index]->tap) items[index]->tap();
  }
}

void FrontEnd::handleDialogKey(bool functionKey, unsigned key) {
  const auto& dialog = *layout_.dialog;
  size_t count = dialog.buttons.size();
  if (count == 0) return;
  // The chosen index is clamped in case the number of buttons shrank after the cursor was set.
  if (isEnter(functionKey, key) || (!functionKey && key == ' ')) {
    dialog.choose(std::min(state_.dialogCursor, count - 1));
    return;
  }
  if (!functionKey && key == kEscape) {
    application_.window().cancel();
    return;
  }
  if (!functionKey) return;
  // Moves with wrap-around: with three buttons, Left from 0 gives (0 + 3 - 1) % 3 = 2, and Right
  // from 2 gives 0.
  if (key == KEY_LEFT || key == KEY_UP || key == KEY_BTAB) state_.dialogCursor = (state_.dialogCursor + count - 1) % count;
  if (key == KEY_RIGHT || key == KEY_DOWN) state_.dialogCursor = (state_.dialogCursor + 1) % count;
}

void FrontEnd::moveCursor(int direction, bool focusFields) {
  const auto& content = layout_.content;
  if (content.empty()) return;
  size_t i = state_.cursor == ViewState::kNone ? 0 : state_.cursor;
  if (direction == 0) {
    // Nearest selectable element from here, forwards first.
    for (size_t k = i; k < content.size(); ++k)
      if (content[k].isSelectable()) return void(state_.cursor = k);
    for (size_t k = std::min(i, content.size()); k-- > 0;)
      if (content[k].isSelectable()) return void(state_.cursor = k);
    return;
  }
  // The signed index lets the search stop cleanly at either end of the list.
  for (long k = static_cast<long>(i) + direction; k >= 0 && k < static_cast<long>(content.size()); k += direction) {
    const auto& e = content[static_cast<size_t>(k)];
    if (!e.isSelectable()) continue;
    state_.cursor = static_cast<size_t>(k);
    // Moving onto a field puts the focus in it, as tapping would.
    if (focusFields && (e.kind == Kind::Field || e.kind == Kind::TextArea) && !e.focused) e.tap();
    return;
  }
  // Nothing more to select that way: scroll the rest into view.
  state_.scrollTop += direction * std::max(1, renderer_.pageHeight() / 2);
}

void FrontEnd::movePage(int direction) {
  const auto& spans = renderer_.spans();
  // When the cursor has no span, the view only scrolls by one page.
  if (state_.cursor >= spans.size()) {
    state_.scrollTop += direction * renderer_.pageHeight();
    return;
  }
  int target = spans[state_.cursor].first + direction * renderer_.pageHeight();
  size_t best = state_.cursor;
  for (size_t k = 0; k < layout_.content.size() && k < spans.size(); ++k) {
    if (!layout_.content[k].isSelectable()) continue;
    bool beyond = direction > 0 ? spans[k].first <= target : spans[k].first >= target;
    if (direction > 0 && k > state_.cursor && beyond) best = k;
    if (direction < 0 && k < state_.cursor && beyond && (best == state_.cursor || k < best)) best = k;
  }
  if (best == state_.cursor) best = direction > 0 ? layout_.content.size() - 1 : 0;
  state_.cursor = best;
  moveCursor(0, false);
}

void FrontEnd::jumpToSection(const std::string& typed) {
  // A letter of the side index goes to its section, as touching the index does.
  std::string wanted;
  for (const auto& title : layout_.sectionIndex)
    if (title == typed || (typed.size() == 1 && title.size() == 1 && std::toupper(static_cast<unsigned char>(typed[0])) == title[0]))
      wanted = title;
  if (wanted.empty()) return;
  bool inSection = false;
  for (size_t i = 0; i < layout_.content.size(); ++i) {
    const auto& e = layout_.content[i];
    // Each header starts a section. The cursor goes to the first selectable element after the
    // wanted header and stays put if there is none.
    if (e.kind == Kind::Header) inSection = e.text == wanted;
    if (inSection && e.isSelectable()) {
      state_.cursor = i;
      return;
    }
  }
}

void FrontEnd::cycleTab(int direction) {
  auto& tabs = layout_.tabs;
  if (tabs.empty()) return;
  size_t selected = 0;
  for (size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].selected) selected = i;
  size_t n = tabs.size();
  // Adding n - 1 modulo n steps back one: with three tabs and the first selected, Shift-Tab gives
  // (0 + 2) % 3 = 2. When no tab is marked selected, counting starts from tab 0.
  size_t next = (selected + (direction > 0 ? 1 : n - 1)) % n;
  if (tabs[next].select) tabs[next].select();
}

void FrontEnd::openOutside(const std::string& url) {
  // An address starting with "-" would reach the opener as an option; control
  // characters would reach the terminal.
  bool safe = !url.empty() && url[0] != '-';
  for (unsigned char c : url) safe = safe && c >= 0x20 && c != 0x7f;
  if (!safe) {
    state_.status = "This address cannot be opened";
    return;
  }
  state_.status = kOpenMessage + url;
  // Without DISPLAY or WAYLAND_DISPLAY, the address is only shown on the status line.
  bool desktop = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!desktop) return;
  // Hand the address to the desktop's opener, its output kept off the screen.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-open";
  // posix_spawnp searches PATH and runs the opener directly, with no shell, passing the address as
  // a single argument.
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid;
  // A failure is only logged; the status line already shows the address.
  if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
    platform::logf("cannot start xdg-open for %s", url.c_str());
  posix_spawn_file_actions_destroy(&actions);
}

void FrontEnd::handleSignal(int signal) {
  switch (signal) {
    // Ctrl-C asks interactively and exits with 0; SIGTERM and SIGHUP exit with 128 plus the signal
    // number, which is 143 for SIGTERM (15).
    case SIGINT: return requestQuit(0, true);
    case SIGTERM:
    case SIGHUP: return requestQuit(128 + signal, false);
    case SIGWINCH:
      terminal_.resize();
      return redraw();
    case SIGTSTP:
      // The terminal leaves screen mode before the process stops; the steps after stopProcess
      // bring back screen mode and activity and redraw.
      application_.resignActive();
      terminal_.leave();
      SignalWatcher::stopProcess();
      terminal_.enter();
      application_.becomeActive();
      return redraw();
    case SIGCONT: return redraw();
    default: return;
  }
}

}  // namespace corvane::tui

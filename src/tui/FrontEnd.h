#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenLayout.h"
#include "tui/Renderer.h"
#include "tui/SignalWatcher.h"
#include "tui/Terminal.h"

namespace corvane::platform {
class Responder;
}

namespace corvane::tui {

// The terminal front end: draws the application's window and turns keys into
// the toolkit's events. The terminal is one readiness source of the main run
// loop among the others (timers, sockets, background results).
//
// Keys: arrows, PageUp/PageDown, Home/End move; Enter selects (Return in a
// field); Escape goes back or cancels; Tab and Shift-Tab change tabs; F1, F2,
// ... press the navigation bar's buttons in order; Right arrow presses a row's
// detail button; Delete deletes a row in edit mode; Space toggles a switch;
// typing edits the field that has the focus, and otherwise a letter of the
// side index goes to its section. Ctrl-R refreshes, Ctrl-C quits, Ctrl-Z
// suspends.
class FrontEnd {
 public:
  // Asked before the program ends (Ctrl-C, SIGTERM, SIGHUP): it calls `quit`
  // when the application is ready to end, or never when the user chose to
  // stay. `interactive` is false when nobody is there to answer (a signal).
  using TerminationHandler = std::function<void(bool interactive, std::function<void()> quit)>;

  FrontEnd(platform::Application& application, platform::RunLoop& loop);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // Runs the loop until the user quits; returns the program's exit status.
  int run();

  void setTerminationHandler(TerminationHandler handler) { terminationHandler_ = std::move(handler); }
  // Called for every key the user presses (the user is there).
  void setActivityHandler(std::function<void()> handler) { activityHandler_ = std::move(handler); }
  // Ctrl-R: what a pull-to-refresh does on a phone.
  void setRefreshHandler(std::function<void()> handler) { refreshHandler_ = std::move(handler); }
  // A short notice on the status line until the next key.
  void showStatus(const std::string& text);

 private:
  void readKeys();
  void handleKey(bool functionKey, unsigned key);
  void handleDialogKey(bool functionKey, unsigned key);
  void handleSignal(int signal);
  void moveCursor(int direction, bool focusFields);
  void movePage(int direction);
  void cycleTab(int direction);
  void jumpToSection(const std::string& typed);
  void openOutside(const std::string& url);
  void refreshLayout();
  void redraw();
  bool focusedInputVisible() const;
  void requestQuit(int status, bool interactive);
  void quit(int status);

  platform::Application& application_;
  platform::RunLoop& loop_;
  Terminal terminal_;
  Renderer renderer_;
  SignalWatcher signals_;
  platform::RunLoop::SourceId input_ = 0;
  platform::RunLoop::TimerId ticker_ = 0;
  platform::ScreenLayout layout_;
  ViewState state_;
  platform::Responder* lastResponder_ = nullptr;
  std::string lastDialog_;
  int status_ = 0;
  TerminationHandler terminationHandler_;
  std::function<void()> activityHandler_;
  std::function<void()> refreshHandler_;
};

}  // namespace corvane::tui

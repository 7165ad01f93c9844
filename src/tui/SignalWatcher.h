#pragma once

#include <functional>

#include "platform/FileDescriptor.h"
#include "platform/RunLoop.h"

namespace corvane::tui {

// Turns the signals a terminal program must answer into calls on the run
// loop: interrupt, termination and hang-up (quit), a changed window size,
// and suspend and resume (Ctrl-Z). Crash signals put the terminal back with
// the given restore function and then end the process as they would have.
// One at a time; the previous handlers come back when it goes.
class SignalWatcher {
 public:
  using Handler = std::function<void(int signal)>;

  SignalWatcher(platform::RunLoop& loop, Handler handler, void (*crashRestore)());
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // Stops the process as Ctrl-Z does without a handler; returns when it is continued.
  static void stopProcess();

 private:
  void drain();

  platform::RunLoop& loop_;
  Handler handler_;
  platform::FileDescriptor readEnd_;
  platform::FileDescriptor writeEnd_;
  platform::RunLoop::SourceId source_ = 0;
};

}  // namespace corvane::tui

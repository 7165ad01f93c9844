/*
 * The real clock: now() is steady time in seconds, and schedule() adds a one-shot timer on the
 * main run loop.
 */
#include "app/AppClock.h"

#include <chrono>

#include "platform/RunLoop.h"

namespace corvane {

double RunLoopClock::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

AppClock::TimerId RunLoopClock::schedule(double seconds, std::function<void()> task) {
  return platform::RunLoop::main().addTimer(seconds, false, std::move(task));
}

void RunLoopClock::cancel(TimerId timer) { platform::RunLoop::main().cancelTimer(timer); }

}  // namespace corvane

#pragma once

#include <cstdint>
#include <functional>

namespace corvane {

// Time as the application shell sees it: a monotonic "now" and one-shot
// waits on the main run loop. Tests put a clock of their own in its place to
// step through lock and clipboard delays without waiting.
class AppClock {
 public:
  using TimerId = uint64_t;
  virtual ~AppClock() = default;
  // Seconds on a monotonic scale (only differences mean anything).
  virtual double now() const = 0;
  // Runs the task once on the main thread after `seconds`; the id cancels it.
  virtual TimerId schedule(double seconds, std::function<void()> task) = 0;
  virtual void cancel(TimerId timer) = 0;
};

// The real clock: steady time and timers of the main run loop.
class RunLoopClock : public AppClock {
 public:
  double now() const override;
  TimerId schedule(double seconds, std::function<void()> task) override;
  void cancel(TimerId timer) override;
};

}  // namespace corvane

#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::platform {

// An event loop per thread: readiness of file descriptors (sockets, the
// terminal), one-shot and repeating timers, work for the next turn, and work
// posted from other threads. One thread's loop is the main loop; the
// application owns it and runs it on the main thread.
//
// Everything except post(), performOnMainThread(), performInBackground() and
// stop() must be called on the loop's own thread.
class RunLoop {
 public:
  using Task = std::function<void()>;
  using SourceId = uint64_t;
  using TimerId = uint64_t;
  enum Interest : uint32_t { kRead = 1, kWrite = 2 };
  // Bits handed to a file-descriptor callback; kError also covers hang-up.
  enum Event : uint32_t { kReadable = 1, kWritable = 2, kError = 4 };

  // The calling thread's loop, created on first use and destroyed with the thread.
  static RunLoop& current();
  // The main loop: the loop of the process's main thread (the one that runs
  // main()), even when another thread asks for it first. Safe from any thread.
  static RunLoop& main();
  // Whether the caller is the process's main thread.
  static bool isMainThread();

  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Watches fd for the interest bits; the callback gets the ready Event bits.
  // The loop never closes fd. Removing a source from inside any callback is safe.
  SourceId addFileDescriptor(int fd, uint32_t interest, std::function<void(uint32_t events)> callback);
  void setInterest(SourceId source, uint32_t interest);
  void removeFileDescriptor(SourceId source);

  // Fires after `seconds` (and every `seconds` when repeating) on this loop.
  TimerId addTimer(double seconds, bool repeats, Task task);
  void cancelTimer(TimerId timer);

  // Runs the task on a later turn of this loop, never inside the call that scheduled it.
  void performOnNextTurn(Task task);

  // Thread-safe: queue a task for this loop and wake it.
  void post(Task task);

  // Runs until stop() is called.
  void run();
  // Runs until the condition holds (checked after every turn) or the time-out
  // passes; returns whether the condition held.
  bool runUntil(const std::function<bool()>& condition, double timeoutSeconds);
  // One turn: waits at most maxWaitSeconds for something to do, then does it.
  void runOnce(double maxWaitSeconds);
  // Thread-safe: makes run() return after the current turn.
  void stop();

  // Thread-safe: runs the task on the main loop; with waitUntilDone the caller
  // blocks until it ran (called on the main thread itself, it runs at once).
  static void performOnMainThread(Task task, bool waitUntilDone);
  // Starts a thread for the task (one thread per call, detached).
  static void performInBackground(Task task);

 private:
  RunLoop();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::platform

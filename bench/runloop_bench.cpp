// The run loop against plain references measured in the same run: handing
// work from another thread (against a mutex and condition-variable queue) and
// timer lateness (against sleeping with clock_nanosleep).
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/RunLoop.h"

namespace {

using corvane::platform::RunLoop;
using Clock = std::chrono::steady_clock;

constexpr int kTasks = 10000;

// A thread posts kTasks tasks while this thread runs the loop until every one of them has run.
void BM_RunLoopPostFromAnotherThread(benchmark::State& state) {
  RunLoop& loop = RunLoop::current();
  for (auto _ : state) {
    int done = 0;
    std::thread producer([&] {
      for (int i = 0; i < kTasks; ++i) loop.post([&done] { ++done; });
    });
    loop.runUntil([&] { return done == kTasks; }, 60);
    // Joined every iteration, since destroying a joinable std::thread terminates the program.
    producer.join();
  }
  state.counters["tasks_per_s"] =
      benchmark::Counter(static_cast<double>(kTasks) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_CondvarQueueReference(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::function<void()>> queue;
  for (auto _ : state) {
    int done = 0;
    std::thread producer([&] {
      for (int i = 0; i < kTasks; ++i) {
        {
          // The lock is released before notify_one, so the woken consumer does not block on it
          // again.
          std::lock_guard lock(mutex);
          queue.push_back([&done] { ++done; });
        }
        ready.notify_one();
      }
    });
    // done changes only here on the consumer thread, because tasks run at the end of this loop.
    while (done < kTasks) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wakeups and notifications sent before the wait began.
        ready.wait(lock, [&] { return !queue.empty(); });
        task = std::move(queue.front());
        queue.pop_front();
      }
      // Runs without the lock so the producer can keep pushing meanwhile.
      task();
    }
    producer.join();
  }
  state.counters["tasks_per_s"] =
      benchmark::Counter(static_cast<double>(kTasks) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

constexpr double kTimerSeconds = 0.002;

// Lateness is the time from just before addTimer until the callback, minus 2 ms: firing at 2.15 ms
// counts 150 us.
void BM_RunLoopTimerLateness(benchmark::State& state) {
  RunLoop& loop = RunLoop::current();
  double totalLateness = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    Clock::time_point fired;
    bool hasFired = false;
    loop.addTimer(kTimerSeconds, false, [&] {
      fired = Clock::now();
      hasFired = true;
    });
    loop.runUntil([&] { return hasFired; }, 5);
    totalLateness += std::chrono::duration<double>(fired - start).count() - kTimerSeconds;
  }
  // The mean lateness per timer, in microseconds.
  state.counters["lateness_us"] = totalLateness / static_cast<double>(state.iterations()) * 1e6;
}

void BM_NanosleepLatenessReference(benchmark::State& state) {
  double totalLateness = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // Two million nanoseconds, the same 2 ms as the timer.
    timespec wait{0, static_cast<long>(kTimerSeconds * 1e9)};
    // A relative sleep (flags 0) on the monotonic clock, measured with the same steady clock.
    clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, nullptr);
    totalLateness += std::chrono::duration<double>(Clock::now() - start).count() - kTimerSeconds;
  }
  state.counters["lateness_us"] = totalLateness / static_cast<double>(state.iterations()) * 1e6;
}

}  // namespace

BENCHMARK(BM_RunLoopPostFromAnotherThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CondvarQueueReference)->Unit(benchmark::kMillisecond)->UseRealTime();
// Both lateness benchmarks run a fixed 200 timers, so their means cover the same count.
BENCHMARK(BM_RunLoopTimerLateness)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_NanosleepLatenessReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

BENCHMARK_MAIN();

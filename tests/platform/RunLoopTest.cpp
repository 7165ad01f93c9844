/*
 * Tests for RunLoop cover timers, next-turn work, posting across threads, background work,
 * stopping and file-descriptor sources, each checking the order, timing or thread it can observe.
 * Most tests get a fresh loop from RunLoop::current() inside onFreshLoop, so pending timers and
 * sources end with that thread. Tests that need the main loop drive RunLoop::main() from the
 * test's main thread with runUntil, which takes a predicate and a timeout in seconds and is
 * asserted true when the predicate held in time. The fixture checks before each test that the main
 * thread's current loop is the main loop.
 */
#include "platform/RunLoop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/FileDescriptor.h"

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Wall time in seconds on the monotonic clock, so a clock adjustment cannot make a timer look
// early or late.
double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// CPU time used by the calling thread alone, so work on other threads does not count against the
// idle check.
double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs `body` with a fresh loop of its own on a new thread, so that nothing a
// test leaves behind reaches another test.
template <typename Body>
void onFreshLoop(Body body) {
  // The thread captures body by reference, and the join before returning keeps body alive for the
  // whole run.
  std::thread thread([&] { body(RunLoop::current()); });
  thread.join();
}

// Both ends are nonblocking, so a callback can drain the read end until read fails instead of
// blocking on an empty pipe.
struct Pipe {
  FileDescriptor read, write;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    read.reset(fds[0]);
    write.reset(fds[1]);
  }
};

class RunLoopTest : public ::testing::Test {
 protected:
  // The test program's main thread owns the main loop.
  void SetUp() override { ASSERT_TRUE(&RunLoop::main() == &RunLoop::current()); }
};

TEST_F(RunLoopTest, TimersFireInOrderAndNotEarly) {
  onFreshLoop([](RunLoop& loop) {
    // Sorted by deadline the indices are 1 (5 ms), 3 (10 ms), 2 and 4 (both 20 ms, 2 added first),
    // then 0 (30 ms), which is the order expected below.
    const double delays[] = {0.030, 0.005, 0.020, 0.010, 0.020};
    std::vector<std::pair<int, double>> fired;
    auto start = Clock::now();
    for (int i = 0; i < 5; ++i) {
      // i is captured by value so each callback records its own index, while fired and start are
      // shared by reference.
      loop.addTimer(delays[i], false, [&, i] { fired.emplace_back(i, secondsSince(start)); });
    }
    // Two seconds is only a ceiling: the run ends as soon as all five timers have fired.
    ASSERT_TRUE(loop.runUntil([&] { return fired.size() == 5; }, 2.0));
    std::vector<int> order;
    for (auto [index, when] : fired) {
      order.push_back(index);
      EXPECT_GE(when, delays[index]) << "timer " << index << " fired early";
      // A few milliseconds normally; generous so a loaded machine does not fail the test.
      EXPECT_LT(when, delays[index] + 0.1) << "timer " << index << " fired late";
    }
    // Equal deadlines fire in the order they were added.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 2, 4, 0}));
  });
}

TEST_F(RunLoopTest, RepeatingTimerKeepsPeriodUntilCancelledFromInside) {
  onFreshLoop([](RunLoop& loop) {
    std::vector<double> ticks;
    auto start = Clock::now();
    RunLoop::TimerId id = 0;
    // id is assigned before any tick can run, because callbacks run only inside runUntil, and the
    // callback reads it by reference.
    id = loop.addTimer(0.01, true, [&] {
      ticks.push_back(secondsSince(start));
      if (ticks.size() == 5) loop.cancelTimer(id);
    });
    // The predicate is never true, so this runs the full 0.12 s, room for about twelve ticks at 10
    // ms; exactly five shows that cancelling from inside the callback took effect.
    loop.runUntil([] { return false; }, 0.12);
    ASSERT_EQ(ticks.size(), 5u);
    // Tick i+1 must come no sooner than (i+1)×10 ms after start, e.g. the fifth at 50 ms or later.
    for (size_t i = 0; i < ticks.size(); ++i) EXPECT_GE(ticks[i], 0.01 * static_cast<double>(i + 1));
  });
}

TEST_F(RunLoopTest, TimerCancelledByAnEarlierTimerOfTheSameTurnDoesNotFire) {
  onFreshLoop([](RunLoop& loop) {
    bool secondFired = false;
    RunLoop::TimerId second = 0;
    // The callback reads second by reference, and second is set on the next line before the loop
    // runs.
    loop.addTimer(0.005, false, [&] { loop.cancelTimer(second); });
    second = loop.addTimer(0.005, false, [&] { secondFired = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // both due in the same turn
    // One zero-timeout turn handles both due timers, so the first must cancel the second within
    // that same turn.
    loop.runOnce(0);
    // The extra 20 ms would catch a firing that was pushed to a later turn.
    loop.runUntil([] { return false; }, 0.02);
    EXPECT_FALSE(secondFired);
  });
}

TEST_F(RunLoopTest, NextTurnWorkIsNeverReentrantAndCannotStarveTheLoop) {
  onFreshLoop([](RunLoop& loop) {
    int depth = 0;
    int runs = 0;
    bool reentered = false;
    // The lambda refers to the variable again by reference, so each reschedule hands over the same
    // function.
    std::function<void()> again = [&] {
      // depth is nonzero here only if again is called from inside itself, which would mean it was
      // run at once instead of on a later turn.
      if (depth != 0) reentered = true;
      ++depth;
      ++runs;
      loop.performOnNextTurn(again);  // reschedules itself forever
      --depth;
    };
    loop.performOnNextTurn(again);
    // Scheduling work does not run it.
    EXPECT_EQ(runs, 0);
    // Each zero-timeout turn runs one generation only; work added during a turn waits for the next
    // turn.
    loop.runOnce(0);
    EXPECT_EQ(runs, 1);
    loop.runOnce(0);
    EXPECT_EQ(runs, 2);
    bool timerFired = false;
    // The work still reschedules itself every turn, and the timer firing shows that this does not
    // keep the loop from reaching its timers.
    loop.addTimer(0.002, false, [&] { timerFired = true; });
    EXPECT_TRUE(loop.runUntil([&] { return timerFired; }, 1.0));
    EXPECT_FALSE(reentered);
  });
}

TEST_F(RunLoopTest, IdleTurnSleepsInsteadOfSpinning) {
  onFreshLoop([](RunLoop& loop) {
    // A one-hour deadline gives the loop a pending timer far beyond the 0.1 s run, so it should
    // block in its wait rather than poll.
    loop.addTimer(3600, false, [] {});
    auto start = Clock::now();
    double cpuBefore = threadCpuSeconds();
    loop.runUntil([] { return false; }, 0.1);
    double cpu = threadCpuSeconds() - cpuBefore;
    EXPECT_GE(secondsSince(start), 0.1);
    // The limit is 20 ms of CPU across 100 ms of wall time.
    EXPECT_LT(cpu, 0.02) << "the loop used the processor while idle";
  });
}

TEST_F(RunLoopTest, PostedWorkFromTenThreadsArrivesInOrderPerThread) {
  RunLoop& mainLoop = RunLoop::main();
  constexpr int kThreads = 10;
  constexpr int kTasksPerThread = 2000;
  std::vector<std::vector<int>> received(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread captures its own t and posts only into received[t]; the pushes themselves run on
    // the main loop.
    threads.emplace_back([t, &received] {
      for (int i = 0; i < kTasksPerThread; ++i) {
        // false posts the task without waiting for it to run.
        RunLoop::performOnMainThread([t, i, &received] { received[t].push_back(i); }, false);
      }
    });
  }
  auto total = [&] {
    size_t n = 0;
    for (const auto& r : received) n += r.size();
    return n;
  };
  // 20000 tasks in all, and total() is checked on the main thread between turns.
  EXPECT_TRUE(mainLoop.runUntil([&] { return total() == kThreads * kTasksPerThread; }, 10.0));
  for (auto& thread : threads) thread.join();
  // One more turn after every sender has finished lets any extra or duplicated task show up in the
  // size check below.
  mainLoop.runOnce(0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(received[t].size(), static_cast<size_t>(kTasksPerThread));
    // Each thread's values must read 0 to 1999 in order, so tasks from one thread never overtake
    // each other.
    for (int i = 0; i < kTasksPerThread; ++i) ASSERT_EQ(received[t][i], i) << "thread " << t;
  }
}

TEST_F(RunLoopTest, PerformOnMainThreadWaitingBlocksUntilDone) {
  RunLoop& mainLoop = RunLoop::main();
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  bool sawResultWhenReturned = false;
  std::thread worker([&] {
    EXPECT_FALSE(RunLoop::isMainThread());
    // true waits until the task has run; the main thread runs it meanwhile from inside runUntil
    // below.
    RunLoop::performOnMainThread([&] { ranOnMain = RunLoop::isMainThread(); }, true);
    // This is read right after the waiting call returns, so it is true only if the task had
    // already finished.
    sawResultWhenReturned = ranOnMain.load();
    // An unwaited post sets the flag that ends the main thread's runUntil.
    RunLoop::performOnMainThread([&] { returned = true; }, false);
  });
  EXPECT_TRUE(mainLoop.runUntil([&] { return returned.load(); }, 5.0));
  worker.join();
  EXPECT_TRUE(sawResultWhenReturned);

  // On the main thread itself it runs at once; without waiting it runs on a later turn.
  bool inline_ = false;
  RunLoop::performOnMainThread([&] { inline_ = true; }, true);
  EXPECT_TRUE(inline_);
  bool later = false;
  RunLoop::performOnMainThread([&] { later = true; }, false);
  EXPECT_FALSE(later);
  EXPECT_TRUE(mainLoop.runUntil([&] { return later; }, 1.0));
}

TEST_F(RunLoopTest, ExceptionOfAWaitedTaskReachesTheWaitingThread) {
  RunLoop& mainLoop = RunLoop::main();
  std::atomic<bool> caught{false};
  std::thread worker([&] {
    try {
      // The exception is thrown while the main loop runs the task, and the waiting call rethrows
      // it on the worker.
      RunLoop::performOnMainThread([] { throw std::runtime_error("boom"); }, true);
    } catch (const std::runtime_error&) {
      // The worker reports the catch by posting, so the flag is set on the main thread that polls
      // it.
      RunLoop::performOnMainThread([&] { caught = true; }, false);
    }
  });
  // The exception is handed over, not thrown out of the main loop.
  EXPECT_TRUE(mainLoop.runUntil([&] { return caught.load(); }, 5.0));
  worker.join();
}

TEST_F(RunLoopTest, BackgroundWorkReportsBackOnTheMainThread) {
  RunLoop& mainLoop = RunLoop::main();
  std::thread::id mainId = std::this_thread::get_id();
  std::thread::id workerId;
  int result = 0;
  bool resultOnMain = false;
  // The body runs on another thread; workerId is written there and only read after result is set
  // by a task posted after that write.
  RunLoop::performInBackground([&] {
    workerId = std::this_thread::get_id();
    // 6 × 7 = 42, copied into the posted task by value.
    int value = 6 * 7;
    RunLoop::performOnMainThread(
        [&, value] {
          result = value;
          resultOnMain = RunLoop::isMainThread();
        },
        false);
  });
  EXPECT_TRUE(mainLoop.runUntil([&] { return result != 0; }, 5.0));
  EXPECT_EQ(result, 42);
  EXPECT_TRUE(resultOnMain);
  EXPECT_NE(workerId, mainId);
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
  onFreshLoop([](RunLoop& loop) {
    std::thread stopper([&] {
      // The delay gives run() time to start, so stop() has to end a loop that is already running,
      // from another thread.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      loop.stop();
    });
    auto start = Clock::now();
    loop.run();
    // Two seconds bounds the wait for the stop; a loop that never stopped would hang here instead.
    EXPECT_LT(secondsSince(start), 2.0);
    stopper.join();
  });
}

TEST_F(RunLoopTest, FileDescriptorReadinessAndInterestChanges) {
  onFreshLoop([](RunLoop& loop) {
    Pipe pipe;
    std::vector<uint32_t> readEvents, writeEvents;
    // The callback drains until read returns 0 or fails with nothing left, so the same data is not
    // reported again.
    auto reader = loop.addFileDescriptor(pipe.read.get(), RunLoop::kRead, [&](uint32_t events) {
      readEvents.push_back(events);
      char buffer[16];
      while (::read(pipe.read.get(), buffer, sizeof buffer) > 0) {
      }
    });
    // Interest 0 registers the descriptor without watching for anything yet.
    auto writer = loop.addFileDescriptor(pipe.write.get(), 0, [&](uint32_t events) { writeEvents.push_back(events); });

    // With nothing written and no interest on the writer, a 10 ms turn must deliver no events.
    loop.runOnce(0.01);
    EXPECT_TRUE(readEvents.empty());
    EXPECT_TRUE(writeEvents.empty()) << "a source without interest must stay quiet";

    ASSERT_EQ(::write(pipe.write.get(), "x", 1), 1);
    ASSERT_TRUE(loop.runUntil([&] { return !readEvents.empty(); }, 1.0));
    // The first event must be exactly kReadable, with no other bits.
    EXPECT_EQ(readEvents[0], static_cast<uint32_t>(RunLoop::kReadable));

    // An empty pipe's write end has room, so asking for kWrite should report writable straight
    // away.
    loop.setInterest(writer, RunLoop::kWrite);
    ASSERT_TRUE(loop.runUntil([&] { return !writeEvents.empty(); }, 1.0));
    // Masked, because other bits may come with kWritable.
    EXPECT_EQ(writeEvents[0] & RunLoop::kWritable, static_cast<uint32_t>(RunLoop::kWritable));
    loop.removeFileDescriptor(writer);

    // Closing the writing end is a hang-up for the reader.
    pipe.write.reset();
    // Cleared so that readEvents[0] below is the hang-up report, not the earlier read.
    readEvents.clear();
    ASSERT_TRUE(loop.runUntil([&] { return !readEvents.empty(); }, 1.0));
    EXPECT_TRUE(readEvents[0] & RunLoop::kError);
    loop.removeFileDescriptor(reader);
    // Even with the hang-up still pending, a turn after removal must deliver nothing.
    size_t before = readEvents.size();
    loop.runOnce(0.01);
    EXPECT_EQ(readEvents.size(), before);
  });
}

TEST_F(RunLoopTest, SourcesRemovedInsideCallbacksAreNotCalledAgain) {
  onFreshLoop([](RunLoop& loop) {
    Pipe a, b;
    int callsA = 0, callsB = 0;
    RunLoop::SourceId sourceA = 0, sourceB = 0;
    // Whichever runs first removes both itself and the other.
    auto removeBoth = [&] {
      loop.removeFileDescriptor(sourceA);
      loop.removeFileDescriptor(sourceB);
    };
    sourceA = loop.addFileDescriptor(a.read.get(), RunLoop::kRead, [&](uint32_t) {
      ++callsA;
      removeBoth();
    });
    sourceB = loop.addFileDescriptor(b.read.get(), RunLoop::kRead, [&](uint32_t) {
      ++callsB;
      removeBoth();
    });
    // Both pipes are readable before the loop runs, so both sources are ready in the same turn.
    ASSERT_EQ(::write(a.write.get(), "x", 1), 1);
    ASSERT_EQ(::write(b.write.get(), "x", 1), 1);
    loop.runUntil([] { return false; }, 0.03);
    // Exactly one call: whichever source is ready second was removed by the first callback, even
    // within the same turn.
    EXPECT_EQ(callsA + callsB, 1);
  });
}

TEST_F(RunLoopTest, RegularFileIsAlwaysReady) {
  onFreshLoop([](RunLoop& loop) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    int calls = 0;
    // The callback never reads, so a regular file reporting ready would keep firing until the
    // source is removed.
    auto source = loop.addFileDescriptor(fileno(file), RunLoop::kRead, [&](uint32_t events) {
      EXPECT_EQ(events, static_cast<uint32_t>(RunLoop::kReadable));
      ++calls;
    });
    EXPECT_TRUE(loop.runUntil([&] { return calls > 0; }, 1.0));
    // The source is removed before fclose, so the loop never keeps a descriptor that has been
    // closed.
    loop.removeFileDescriptor(source);
    std::fclose(file);
  });
}

// In a fresh process whose main thread has no loop yet, a background thread
// that asks for its own loop and for the main loop first does not make its
// loop, which ends with the thread, the main one: what it posts runs on the
// process's main thread.
TEST(RunLoopMainThread, BelongsToTheProcessMainThreadWhoeverAsksFirst) {
  // The threadsafe style runs the death test in a fresh run of the test binary, so the child
  // starts with no loops.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atomic<bool> ranOnMain{false};
        std::thread background([&] {
          // The background thread makes its own loop first, before anything has touched the main
          // loop.
          RunLoop::current();
          // It then asks for the main loop and posts to it; the flag records whether the task ran
          // on the process's main thread.
          RunLoop::main().post([&] { ranOnMain = RunLoop::isMainThread(); });
        });
        background.join();
        RunLoop::main().runUntil([&] { return ranOnMain.load(); }, 5);
        std::_Exit(ranOnMain ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane::platform

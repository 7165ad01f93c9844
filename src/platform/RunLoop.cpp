#include "platform/RunLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FileDescriptor.h"

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// The shortest period of a repeating timer; a shorter one would keep the loop
// permanently busy.
constexpr double kMinimumRepeatInterval = 0.0001;
constexpr int kMaxEventsPerTurn = 64;

// Which loop is the main one. Held in a never-destroyed object so that
// background threads still running while the process exits find it intact.
struct MainLoopRegistry {
  std::mutex mutex;
  RunLoop* loop = nullptr;
  // The main thread's loop, made when another thread asked for the main loop
  // first; the main thread takes it as its own on its first current().
  std::unique_ptr<RunLoop> waiting;
  bool ended = false;  // the main loop existed and has been destroyed
};

// The process's first thread, the one that runs main().
bool onProcessMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

MainLoopRegistry& registry() {
  static auto* instance = new MainLoopRegistry;
  return *instance;
}

thread_local std::unique_ptr<RunLoop> threadLoop;

[[noreturn]] void throwSystemError(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

Clock::duration toDuration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

uint32_t epollEventsFor(uint32_t interest) {
  uint32_t events = 0;
  if (interest & RunLoop::kRead) events |= EPOLLIN | EPOLLRDHUP;
  if (interest & RunLoop::kWrite) events |= EPOLLOUT;
  return events;
}

uint32_t loopEventsFrom(uint32_t epollEvents) {
  uint32_t events = 0;
  if (epollEvents & (EPOLLIN | EPOLLRDHUP | EPOLLPRI)) events |= RunLoop::kReadable;
  if (epollEvents & EPOLLOUT) events |= RunLoop::kWritable;
  if (epollEvents & (EPOLLERR | EPOLLHUP)) events |= RunLoop::kError;
  return events;
}

}  // namespace

struct RunLoop::Impl {
  struct Source {
    int fd = -1;
    uint32_t interest = 0;
    bool registered = false;   // currently in the epoll set
    bool alwaysReady = false;  // epoll refuses the fd (a regular file): report it ready every turn
    std::shared_ptr<std::function<void(uint32_t)>> callback;
  };
  struct Timer {
    Clock::time_point deadline;
    Clock::duration interval{};
    bool repeats = false;
    std::shared_ptr<Task> task;
  };

  FileDescriptor epoll;
  FileDescriptor wakeup;

  std::map<SourceId, Source> sources;
  SourceId nextSourceId = 1;

  std::map<TimerId, Timer> timers;
  std::set<std::pair<Clock::time_point, TimerId>> timerQueue;  // ordered by deadline, then creation
  TimerId nextTimerId = 1;

  std::deque<Task> nextTurn;

  std::mutex postedMutex;
  std::deque<Task> posted;
  std::atomic<bool> wakeupPending{false};
  std::atomic<bool> stopRequested{false};

  Impl() {
    epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epoll) throwSystemError("epoll_create1");
    wakeup.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeup) throwSystemError("eventfd");
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;  // source ids start at 1; 0 is the wake-up
    if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, wakeup.get(), &ev) != 0) throwSystemError("epoll_ctl");
  }

  void wake() {
    if (wakeupPending.exchange(true)) return;
    uint64_t one = 1;
    ssize_t n;
    do {
      n = ::write(wakeup.get(), &one, sizeof one);
    } while (n < 0 && errno == EINTR);
  }

  void drainWakeup() {
    uint64_t value;
    ssize_t n;
    do {
      n = ::read(wakeup.get(), &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    wakeupPending.store(false);
  }

  // Registers or unregisters the source with epoll to match its interest. A
  // source without interest is taken out of the set, as epoll would otherwise
  // keep reporting hang-ups for it.
  void updateRegistration(SourceId id, Source& source) {
    if (source.alwaysReady) return;
    if (source.interest == 0) {
      if (source.registered) {
        ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, source.fd, nullptr);
        source.registered = false;
      }
      return;
    }
    epoll_event ev{};
    ev.events = epollEventsFor(source.interest);
    ev.data.u64 = id;
    int op = source.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    if (::epoll_ctl(epoll.get(), op, source.fd, &ev) == 0) {
      source.registered = true;
      return;
    }
    if (errno == EPERM) {
      // Regular files and directories are always ready for I/O.
      source.alwaysReady = true;
      return;
    }
    throwSystemError("epoll_ctl");
  }

  bool hasAlwaysReadySources() const {
    for (const auto& [id, source] : sources) {
      if (source.alwaysReady && source.interest != 0) return true;
    }
    return false;
  }

  bool hasPosted() {
    std::lock_guard lock(postedMutex);
    return !posted.empty();
  }

  // How long epoll may sleep, in milliseconds (-1: indefinitely). Rounded up
  // so a timer is never woken for early.
  int waitTimeout(double maxWaitSeconds) {
    if (!nextTurn.empty() || hasPosted() || hasAlwaysReadySources()) return 0;
    std::optional<Clock::duration> wait;
    if (maxWaitSeconds >= 0) wait = toDuration(maxWaitSeconds);
    if (!timerQueue.empty()) {
      auto untilTimer = timerQueue.begin()->first - Clock::now();
      if (untilTimer < Clock::duration::zero()) untilTimer = Clock::duration::zero();
      if (!wait || untilTimer < *wait) wait = untilTimer;
    }
    if (!wait) return -1;
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(*wait).count();
    auto millis = (micros + 999) / 1000;
    return static_cast<int>(std::min<int64_t>(millis, 24 * 60 * 60 * 1000));
  }

  void dispatchSource(SourceId id, uint32_t events) {
    auto it = sources.find(id);
    if (it == sources.end()) return;  // removed by an earlier callback of this turn
    // Report only what the source still asks for; errors always.
    uint32_t wanted = kError;
    if (it->second.interest & kRead) wanted |= kReadable;
    if (it->second.interest & kWrite) wanted |= kWritable;
    events &= wanted;
    if (events == 0) return;
    auto callback = it->second.callback;  // keeps the function alive if the source is removed inside it
    (*callback)(events);
  }

  void dispatchAlwaysReady() {
    std::vector<std::pair<SourceId, uint32_t>> ready;
    for (const auto& [id, source] : sources) {
      if (!source.alwaysReady || source.interest == 0) continue;
      uint32_t events = 0;
      if (source.interest & kRead) events |= kReadable;
      if (source.interest & kWrite) events |= kWritable;
      ready.emplace_back(id, events);
    }
    for (auto [id, events] : ready) dispatchSource(id, events);
  }

  // Runs the tasks posted before this point; later ones wait for the next turn.
  void runPosted() {
    size_t count;
    {
      std::lock_guard lock(postedMutex);
      count = posted.size();
    }
    for (size_t i = 0; i < count; ++i) {
      Task task;
      {
        std::lock_guard lock(postedMutex);
        if (posted.empty()) return;
        task = std::move(posted.front());
        posted.pop_front();
      }
      task();
    }
  }

  void fireDueTimers() {
    auto now = Clock::now();
    std::vector<TimerId> due;
    for (const auto& [deadline, id] : timerQueue) {
      if (deadline > now) break;
      due.push_back(id);
    }
    for (TimerId id : due) {
      auto it = timers.find(id);
      if (it == timers.end()) continue;  // cancelled by an earlier timer of this turn
      Timer& timer = it->second;
      auto task = timer.task;
      timerQueue.erase({timer.deadline, id});
      if (timer.repeats) {
        // Missed periods are skipped rather than fired in a burst.
        auto next = timer.deadline + timer.interval;
        if (next <= now) {
          auto missed = (now - timer.deadline) / timer.interval;
          next = timer.deadline + (missed + 1) * timer.interval;
        }
        timer.deadline = next;
        timerQueue.emplace(next, id);
      } else {
        timers.erase(it);
      }
      (*task)();
    }
  }

  void runNextTurnTasks(size_t count) {
    for (size_t i = 0; i < count && !nextTurn.empty(); ++i) {
      Task task = std::move(nextTurn.front());
      nextTurn.pop_front();
      task();
    }
  }

  void turn(double maxWaitSeconds) {
    // Work scheduled for the next turn before this one began; anything the
    // callbacks of this turn schedule waits for the turn after.
    size_t nextTurnCount = nextTurn.size();
    epoll_event events[kMaxEventsPerTurn];
    int n = ::epoll_wait(epoll.get(), events, kMaxEventsPerTurn, waitTimeout(maxWaitSeconds));
    if (n < 0) {
      if (errno != EINTR) throwSystemError("epoll_wait");
      n = 0;
    }
    bool woken = false;
    for (int i = 0; i < n; ++i) {
      if (events[i].data.u64 == 0) {
        woken = true;
        continue;
      }
      dispatchSource(events[i].data.u64, loopEventsFrom(events[i].events));
    }
    dispatchAlwaysReady();
    if (woken) drainWakeup();
    runPosted();
    fireDueTimers();
    runNextTurnTasks(nextTurnCount);
  }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}

RunLoop::~RunLoop() {
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  if (reg.loop == this) {
    reg.loop = nullptr;
    reg.ended = true;
  }
}

RunLoop& RunLoop::current() {
  if (!threadLoop) {
    // Only the process's main thread owns the main loop: a background thread
    // that happens to ask for its loop first must not become it (its loop
    // ends with the thread).
    const bool mainThread = onProcessMainThread();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (mainThread && reg.waiting) {
      threadLoop = std::move(reg.waiting);
    } else {
      threadLoop.reset(new RunLoop);
      if (mainThread && !reg.loop && !reg.ended) reg.loop = threadLoop.get();
    }
  }
  return *threadLoop;
}

RunLoop& RunLoop::main() {
  if (onProcessMainThread()) {
    RunLoop& loop = current();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.loop ? *reg.loop : loop;
  }
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (reg.loop) return *reg.loop;
    if (!reg.ended) {
      // Asked from another thread before the main thread made its loop: made
      // now, run by the main thread once it asks for its loop.
      reg.waiting.reset(new RunLoop);
      reg.loop = reg.waiting.get();
      return *reg.loop;
    }
  }
  return current();  // the process is ending: nobody runs a main loop any more
}

bool RunLoop::isMainThread() { return onProcessMainThread(); }

RunLoop::SourceId RunLoop::addFileDescriptor(int fd, uint32_t interest,
                                             std::function<void(uint32_t events)> callback) {
  SourceId id = impl_->nextSourceId++;
  Impl::Source source;
  source.fd = fd;
  source.interest = interest & (kRead | kWrite);
  source.callback = std::make_shared<std::function<void(uint32_t)>>(std::move(callback));
  impl_->updateRegistration(id, source);
  impl_->sources.emplace(id, std::move(source));
  return id;
}

void RunLoop::setInterest(SourceId id, uint32_t interest) {
  auto it = impl_->sources.find(id);
  if (it == impl_->sources.end()) return;
  uint32_t masked = interest & (kRead | kWrite);
  if (it->second.interest == masked) return;
  it->second.interest = masked;
  impl_->updateRegistration(id, it->second);
}

void RunLoop::removeFileDescriptor(SourceId id) {
  auto it = impl_->sources.find(id);
  if (it == impl_->sources.end()) return;
  int fd = it->second.fd;
  bool registered = it->second.registered;
  impl_->sources.erase(it);
  if (!registered) return;
  // If the fd was closed and its number reused by a source added since, the
  // registration now belongs to that source: leave it alone.
  for (const auto& [otherId, other] : impl_->sources) {
    if (other.fd == fd && other.registered) return;
  }
  ::epoll_ctl(impl_->epoll.get(), EPOLL_CTL_DEL, fd, nullptr);
}

RunLoop::TimerId RunLoop::addTimer(double seconds, bool repeats, Task task) {
  if (!(seconds >= 0)) seconds = 0;  // also catches NaN
  if (repeats && seconds < kMinimumRepeatInterval) seconds = kMinimumRepeatInterval;
  TimerId id = impl_->nextTimerId++;
  Impl::Timer timer;
  timer.interval = toDuration(seconds);
  timer.deadline = Clock::now() + timer.interval;
  timer.repeats = repeats;
  timer.task = std::make_shared<Task>(std::move(task));
  impl_->timerQueue.emplace(timer.deadline, id);
  impl_->timers.emplace(id, std::move(timer));
  return id;
}

void RunLoop::cancelTimer(TimerId id) {
  auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return;
  impl_->timerQueue.erase({it->second.deadline, id});
  impl_->timers.erase(it);
}

void RunLoop::performOnNextTurn(Task task) { impl_->nextTurn.push_back(std::move(task)); }

void RunLoop::post(Task task) {
  {
    std::lock_guard lock(impl_->postedMutex);
    impl_->posted.push_back(std::move(task));
  }
  impl_->wake();
}

void RunLoop::run() {
  while (!impl_->stopRequested.load()) impl_->turn(-1);
  impl_->stopRequested.store(false);
}

bool RunLoop::runUntil(const std::function<bool()>& condition, double timeoutSeconds) {
  if (condition()) return true;
  auto deadline = Clock::now() + toDuration(std::max(0.0, timeoutSeconds));
  for (;;) {
    auto remaining = std::chrono::duration<double>(deadline - Clock::now()).count();
    impl_->turn(std::max(0.0, remaining));
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
  }
}

void RunLoop::runOnce(double maxWaitSeconds) { impl_->turn(std::max(0.0, maxWaitSeconds)); }

void RunLoop::stop() {
  impl_->stopRequested.store(true);
  impl_->wake();
}

void RunLoop::performOnMainThread(Task task, bool waitUntilDone) {
  if (isMainThread()) {
    if (waitUntilDone) {
      task();
    } else {
      main().post(std::move(task));
    }
    return;
  }
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (reg.ended) return;  // the process is shutting down; nobody would run it
  }
  RunLoop& mainLoop = main();
  if (!waitUntilDone) {
    mainLoop.post(std::move(task));
    return;
  }
  // The promise travels with the task: if the main loop goes away without
  // running it, the broken promise still releases the waiting thread.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  mainLoop.post([task = std::move(task), done = std::move(done)]() {
    try {
      task();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  try {
    finished.get();
  } catch (const std::future_error&) {
    // The main loop was destroyed before it ran the task.
  }
}

void RunLoop::performInBackground(Task task) { std::thread(std::move(task)).detach(); }

}  // namespace corvane::platform

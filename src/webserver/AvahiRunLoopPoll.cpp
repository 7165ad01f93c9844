/*
 * Implements Avahi's AvahiPoll callback table on the RunLoop of the thread that constructs the
 * poll. A watch turns Avahi's read and write interest into a run-loop file-descriptor source, and
 * turns readiness back into Avahi event bits. A timeout turns Avahi's absolute gettimeofday
 * deadline into a one-shot run-loop timer. Each watch and timeout owns a shared_ptr, and the
 * run-loop closures hold only weak copies of it. Freeing the object expires those copies, so a
 * callback already queued returns without touching freed memory. The poll's userdata holds the
 * RunLoop pointer, which every entry recovers from the api argument.
 */
#include "webserver/AvahiRunLoopPoll.h"

#include <sys/time.h>

#include <memory>

using corvane::platform::RunLoop;

// Avahi declares these types opaque; the poll implementation defines them.
struct AvahiWatch {
  RunLoop* loop = nullptr;
  RunLoop::SourceId source = 0;
  int fd = -1;
  // These are the events of the dispatch in progress, which watchGetEvents reports. They are reset
  // to none once the callback returns.
  AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0);
  AvahiWatchCallback callback = nullptr;
  void* userdata = nullptr;
  // Expires when the watch is freed, so an event already on its way is dropped.
  std::shared_ptr<int> life = std::make_shared<int>(0);
};

struct AvahiTimeout {
  RunLoop* loop = nullptr;
  RunLoop::TimerId timer = 0;
  AvahiTimeoutCallback callback = nullptr;
  void* userdata = nullptr;
  std::shared_ptr<int> life = std::make_shared<int>(0);
};

namespace corvane {
namespace {

// Only IN and OUT become run-loop interest. Any other Avahi bit in `event` adds nothing.
uint32_t interestFor(AvahiWatchEvent event) {
  uint32_t interest = 0;
  if (event & AVAHI_WATCH_IN) interest |= RunLoop::kRead;
  if (event & AVAHI_WATCH_OUT) interest |= RunLoop::kWrite;
  return interest;
}

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback,
                     void* userdata) {
  auto* watch = new AvahiWatch;
  watch->loop = static_cast<RunLoop*>(api->userdata);
  watch->fd = fd;
  watch->callback = callback;
  watch->userdata = userdata;
  std::weak_ptr<int> alive = watch->life;
  // The closure captures the raw watch for access and the weak pointer to learn whether the watch
  // still exists.
  watch->source = watch->loop->addFileDescriptor(fd, interestFor(event), [watch, alive](uint32_t events) {
    if (alive.expired()) return;
    int happened = 0;
    if (events & RunLoop::kReadable) happened |= AVAHI_WATCH_IN;
    if (events & RunLoop::kWritable) happened |= AVAHI_WATCH_OUT;
    // A run-loop error is passed to Avahi as a hang-up.
    if (events & RunLoop::kError) happened |= AVAHI_WATCH_HUP;
    watch->happened = static_cast<AvahiWatchEvent>(happened);
    watch->callback(watch, watch->fd, watch->happened, watch->userdata);
    // The callback may call watchFree on this watch. That deletes `life` and expires `alive`, so
    // the field is cleared only if the watch survived.
    if (!alive.expired()) watch->happened = static_cast<AvahiWatchEvent>(0);
  });
  return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent event) { watch->loop->setInterest(watch->source, interestFor(event)); }

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) { return watch->happened; }

void watchFree(AvahiWatch* watch) {
  // The source is removed before delete. Deleting the watch also destroys `life`, so any closure
  // the loop still runs sees `alive` expired.
  watch->loop->removeFileDescriptor(watch->source);
  delete watch;
}

void timeoutArm(AvahiTimeout* timeout, const struct timeval* tv) {
  // Any pending timer is cancelled first, so re-arming never leaves two timers. A null `tv` only
  // disarms.
  if (timeout->timer) timeout->loop->cancelTimer(timeout->timer);
  timeout->timer = 0;
  if (!tv) return;
  struct timeval now {};
  gettimeofday(&now, nullptr);
  // The absolute deadline becomes a relative delay. For example, a deadline of 12 s + 100000 µs
  // with now at 10 s + 600000 µs gives 2 − 0.5 = 1.5 s. A deadline already past is clamped to 0
  // and fires at once.
  double seconds = static_cast<double>(tv->tv_sec - now.tv_sec) + static_cast<double>(tv->tv_usec - now.tv_usec) / 1e6;
  std::weak_ptr<int> alive = timeout->life;
  timeout->timer = timeout->loop->addTimer(seconds > 0 ? seconds : 0, false, [timeout, alive] {
    if (alive.expired()) return;
    // The timer is cleared before the callback, so a timeoutUpdate or timeoutFree made from inside
    // the callback does not cancel a timer that has already fired.
    timeout->timer = 0;
    timeout->callback(timeout, timeout->userdata);
  });
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback,
                         void* userdata) {
  auto* timeout = new AvahiTimeout;
  timeout->loop = static_cast<RunLoop*>(api->userdata);
  timeout->callback = callback;
  timeout->userdata = userdata;
  timeoutArm(timeout, tv);
  return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv) { timeoutArm(timeout, tv); }

void timeoutFree(AvahiTimeout* timeout) {
  if (timeout->timer) timeout->loop->cancelTimer(timeout->timer);
  delete timeout;
}

}  // namespace

AvahiRunLoopPoll::AvahiRunLoopPoll() : loop_(RunLoop::current()) {
  // The RunLoop reference's address goes in userdata, and watchNew and timeoutNew cast it back.
  poll_.userdata = &loop_;
  poll_.watch_new = watchNew;
  poll_.watch_update = watchUpdate;
  poll_.watch_get_events = watchGetEvents;
  poll_.watch_free = watchFree;
  poll_.timeout_new = timeoutNew;
  poll_.timeout_update = timeoutUpdate;
  poll_.timeout_free = timeoutFree;
}

}  // namespace corvane

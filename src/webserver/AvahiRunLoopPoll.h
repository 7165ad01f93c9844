#pragma once

#include <avahi-common/watch.h>

#include "platform/RunLoop.h"

namespace corvane {

// Avahi's event interface over the run loop of the thread that creates it, so
// the Avahi client runs on the same loop as the server, without a thread.
// Must outlive every watch and timeout Avahi created through it.
class AvahiRunLoopPoll {
 public:
  AvahiRunLoopPoll();
  AvahiRunLoopPoll(const AvahiRunLoopPoll&) = delete;
  AvahiRunLoopPoll& operator=(const AvahiRunLoopPoll&) = delete;

  const AvahiPoll* poll() const { return &poll_; }

 private:
  AvahiPoll poll_{};
  platform::RunLoop& loop_;
};

}  // namespace corvane

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/RunLoop.h"

namespace corvane {

// The queue of a socket's reads or of its writes: packets wait in order, one
// at a time is current, and a current packet with a time-out (seconds; a
// negative one means none) has a timer that fires only while that very packet
// is still current. Packet has members `timeout` and `serial`.
template <class Packet>
class PacketQueue {
 public:
  void push(Packet packet) {
    packet.serial = nextSerial_++;
    waiting_.push_back(std::move(packet));
  }
  bool hasCurrent() const { return current_.has_value(); }
  bool hasWaiting() const { return !waiting_.empty(); }
  Packet& current() { return *current_; }
  const Packet& current() const { return *current_; }

  // Makes the first waiting packet current and starts its timer, which calls
  // onTimeout (on the loop) when the packet is still current by then.
  void startNext(platform::RunLoop& loop, std::function<void()> onTimeout) {
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    if (current_->timeout < 0) return;
    uint64_t serial = current_->serial;
    timer_ = loop.addTimer(current_->timeout, false, [this, serial, onTimeout = std::move(onTimeout)] {
      timer_ = 0;
      if (current_ && current_->serial == serial) onTimeout();
    });
  }
  // Takes the current packet out and stops its timer.
  Packet finishCurrent(platform::RunLoop& loop) {
    Packet packet = std::move(*current_);
    current_.reset();
    cancelTimer(&loop);
    return packet;
  }
  void clearWaiting() { waiting_.clear(); }
  // Forgets every packet; the timer is cancelled on the loop when one is given.
  void clear(platform::RunLoop* loop) {
    cancelTimer(loop);
    current_.reset();
    waiting_.clear();
  }

 private:
  void cancelTimer(platform::RunLoop* loop) {
    if (timer_ && loop) loop->cancelTimer(timer_);
    timer_ = 0;
  }

  std::deque<Packet> waiting_;
  std::optional<Packet> current_;
  platform::RunLoop::TimerId timer_ = 0;
  uint64_t nextSerial_ = 1;
};

}  // namespace corvane

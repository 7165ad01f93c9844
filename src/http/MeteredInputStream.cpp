/*
 * Streams a request body from memory or from an open file while metering it against one byte
 * budget per second for the whole process. Each read first asks allowance() how many bytes it may
 * take, which can sleep until a new second begins, then records what it actually read. Both steps
 * lock the same Accounting, so every stream draws on one shared limit.
 */
#include "http/MeteredInputStream.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace corvane {

namespace {

// Shared by every stream in the process; usedThisSecond counts the bytes read since secondStarted.
struct Accounting {
  std::mutex mutex;
  uint64_t maxPerSecond = 0;
  uint64_t usedThisSecond = 0;
  std::chrono::steady_clock::time_point secondStarted = std::chrono::steady_clock::now();
};

Accounting& accounting() {
  static Accounting a;
  return a;
}

// Starts a new second once the current one is over. Called with the lock held.
void roll(Accounting& a) {
  auto now = std::chrono::steady_clock::now();
  // The window restarts at the moment of the call, not on a fixed one-second grid, so an idle gap
  // simply opens a fresh second.
  if (now - a.secondStarted >= std::chrono::seconds(1)) {
    a.secondStarted = now;
    a.usedThisSecond = 0;
  }
}

}  // namespace

std::unique_ptr<MeteredInputStream> MeteredInputStream::inputStreamWithData(std::vector<uint8_t> data,
                                                                            HttpRequest* request) {
  std::unique_ptr<MeteredInputStream> stream(new MeteredInputStream());
  stream->data_ = std::move(data);
  stream->request_ = request;
  return stream;
}

std::unique_ptr<MeteredInputStream> MeteredInputStream::inputStreamWithFileAtPath(const std::string& path,
                                                                                  HttpRequest* request) {
  platform::UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  std::unique_ptr<MeteredInputStream> stream(new MeteredInputStream());
  stream->file_ = std::move(file);
  stream->request_ = request;
  return stream;
}

// Grants the smaller of the request and what is left of this second. With a limit of 1000 and 900
// already used, a 4096-byte read is cut to 100.
size_t MeteredInputStream::allowance(size_t wanted) {
  Accounting& a = accounting();
  while (true) {
    {
      std::lock_guard lock(a.mutex);
      roll(a);
      if (a.maxPerSecond == 0) return wanted;
      if (a.usedThisSecond < a.maxPerSecond) {
        return std::max<size_t>(1, std::min<uint64_t>(wanted, a.maxPerSecond - a.usedThisSecond));
      }
    }
    // Nothing left this second: wait for the next one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void MeteredInputStream::recordBytes(size_t count) {
  Accounting& a = accounting();
  std::lock_guard lock(a.mutex);
  roll(a);
  a.usedThisSecond += count;
}

size_t MeteredInputStream::read(uint8_t* buffer, size_t length) {
  length = allowance(length);
  size_t n = 0;
  // A file stream ignores data_. fread may return fewer bytes than were granted, and only the
  // bytes actually read are recorded.
  if (file_) {
    n = std::fread(buffer, 1, length, file_.get());
  } else if (offset_ < data_.size()) {
    n = std::min(length, data_.size() - offset_);
    std::copy_n(data_.data() + offset_, n, buffer);
    offset_ += n;
  }
  recordBytes(n);
  return n;
}

void MeteredInputStream::setMaxBandwidthPerSecond(uint64_t bytes) {
  std::lock_guard lock(accounting().mutex);
  accounting().maxPerSecond = bytes;
}

uint64_t MeteredInputStream::maxBandwidthPerSecond() {
  std::lock_guard lock(accounting().mutex);
  return accounting().maxPerSecond;
}

uint64_t MeteredInputStream::bandwidthUsedInLastSecond() {
  std::lock_guard lock(accounting().mutex);
  roll(accounting());
  return accounting().usedThisSecond;
}

// Opens a fresh second and leaves the limit as it is.
void MeteredInputStream::resetBandwidthAccounting() {
  std::lock_guard lock(accounting().mutex);
  accounting().usedThisSecond = 0;
  accounting().secondStarted = std::chrono::steady_clock::now();
}

}  // namespace corvane

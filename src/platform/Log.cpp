/*
 * Sends diagnostic lines to a replaceable process-wide sink, or to standard error when none is
 * set; one mutex guards the sink, so calls are serialized.
 */
#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace corvane::platform {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

LogSink& sink() {
  static LogSink s;
  return s;
}

}  // namespace

void setLogSink(LogSink newSink) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(newSink);
}

void log(std::string_view line) {
  // The lock is held while the sink runs, so lines from different threads do not interleave.
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(line);
    return;
  }
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void logf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // vsnprintf returns the full length even when it truncates, e.g. a 600-character line gets a
  // 601-byte string below, formatted from the copy because this pass consumed args.
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(copy);
    log(std::string_view(small, static_cast<size_t>(n)));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  // Drops the terminating null that vsnprintf wrote.
  big.resize(static_cast<size_t>(n));
  log(big);
}

}  // namespace corvane::platform

#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane::platform {

// The platform log: free-form diagnostic lines, no levels. Nothing depends on them.
void log(std::string_view line);

// printf-style convenience that formats and hands the line to log().
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where log lines go. The default writes them to standard error; a terminal
// front end redirects them so they do not scribble over the screen. Passing an
// empty function restores the default. The sink is process-wide, as the
// platform log is.
using LogSink = std::function<void(std::string_view)>;
void setLogSink(LogSink sink);

}  // namespace corvane::platform

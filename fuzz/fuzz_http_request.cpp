// Request heads as the connection reads them: lines up to CR LF (at most 8190
// bytes, at most 100 lines), then the header values the server interprets.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "webserver/DocumentRoot.h"
#include "webserver/HTTPAuthenticationRequest.h"
#include "webserver/HTTPRequestMessage.h"
#include "webserver/HTTPUtils.h"

// Feeds the head one line at a time: at most 101 lines, stopping once the head is complete or the
// input runs out.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  corvane::HTTPRequestMessage request;
  for (int lines = 0; lines < 101 && !request.isHeaderComplete() && !rest.empty(); ++lines) {
    size_t end = 0;
    while (end + 1 < rest.size() && end < 8190 && !(rest[end] == '\r' && rest[end + 1] == '\n')) ++end;
    // A line takes its CR LF with it, so "GET / HTTP/1.1\r\n" finds CR at 14 and sends 16 bytes;
    // with no CR LF it is cut at 8192 bytes, or at the end of the input.
    size_t length = end + 1 < rest.size() ? end + 2 : rest.size();
    // A line the message refuses ends the run.
    if (!request.appendBytes(rest.first(length))) return 0;
    rest = rest.subspan(length);
  }
  if (!request.isHeaderComplete()) return 0;
  static const corvane::DocumentRoot root("/srv/corvane/docs");
  // Any file or folder path made from the URL must stay inside the document root; one outside it
  // traps.
  if (auto path = root.filePathForURI(request.url())) {
    if (!root.contains(*path)) __builtin_trap();
  }
  if (auto folder = root.folderPathForURI(request.url())) {
    if (!root.contains(*folder)) __builtin_trap();
  }
  if (auto range = request.headerField("Range")) {
    // The content length follows the input, so 10 bytes give 370.
    uint64_t contentLength = size * 37;
    if (auto ranges = corvane::HTTPUtils::parseRangeRequest(*range, contentLength)) {
      // Every parsed range must be non-empty and end within that length.
      for (const auto& r : *ranges)
        if (r.length == 0 || r.end() > contentLength) __builtin_trap();
    }
  }
  // Parsed only for crashes; the result is dropped.
  if (auto length = request.headerField("Content-Length")) corvane::HTTPUtils::parseUnsignedDecimal(*length);
  if (auto authorization = request.headerField("Authorization")) corvane::HTTPAuthenticationRequest auth(*authorization);
  return 0;
}

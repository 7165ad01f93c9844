#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webserver/ByteRange.h"

namespace corvane {

// Text helpers of the HTTP server: numbers and ranges in header values, the
// date form of the Date header, and the escapes of URLs and HTML.
class HTTPUtils {
 public:
  static bool equalsIgnoringCase(std::string_view a, std::string_view b);

  // A decimal number as the C library's unsigned conversion reads it: leading
  // blanks skipped, at least one digit, anything after the digits ignored.
  // None when there is no digit or the value does not fit in 64 bits.
  static std::optional<uint64_t> parseUnsignedDecimal(std::string_view text);

  // The byte ranges of a "Range" header value ("bytes=0-99,-20") for a body of
  // contentLength bytes, in the order given; none when the header is to be
  // ignored (other unit, malformed, out of bounds, overlapping ranges).
  static std::optional<std::vector<ByteRange>> parseRangeRequest(std::string_view value, uint64_t contentLength);

  // "Sat, 12 Dec 2026 15:14:31 GMT".
  static std::string dateAsString(std::time_t time);

  // Decodes %XX escapes; malformed escapes stay as they are.
  static std::string percentDecode(std::string_view text);
  // Escapes every byte except letters, digits and "-._~", so the result is a
  // relative link that names exactly this file.
  static std::string percentEncode(std::string_view text);
  static std::string htmlEscape(std::string_view text);

  // A new random identifier in its upper-case text form.
  static std::string newUUIDString();
};

}  // namespace corvane

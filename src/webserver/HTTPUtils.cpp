/*
 * Shared HTTP helpers: ASCII case-blind comparison, overflow-checked decimal parsing, Range header
 * parsing, HTTP date formatting, percent coding, HTML escaping and UUID strings. parseRangeRequest
 * splits the header into elements, turns each into a byte range with parseOneRange, and rejects
 * the whole header if any element fails or any two ranges overlap.
 */
#include "webserver/HTTPUtils.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/PercentEncoding.h"
#include "platform/UUID.h"

namespace corvane {
namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// One element of a range list; none rejects the whole header.
std::optional<ByteRange> parseOneRange(std::string_view element, uint64_t contentLength) {
  size_t dash = element.find('-');
  std::optional<ByteRange> range;
  if (dash == std::string_view::npos) {
    std::string_view digits = trimBlanks(element);
    auto index = HTTPUtils::parseUnsignedDecimal(digits);
    // parseUnsignedDecimal stops at the first non-digit, so the extra check refuses trailing text
    // such as "7x". A bare "7" becomes one byte at offset 7.
    if (!index || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    range = ByteRange{*index, 1};
  } else {
    std::string_view first = trimBlanks(element.substr(0, dash));
    std::string_view last = trimBlanks(element.substr(dash + 1));
    auto isNumber = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
    // Both sides may be empty, but anything other than digits and blanks refuses the element.
    if (!isNumber(first) || !isNumber(last)) return std::nullopt;
    auto a = first.empty() ? std::nullopt : HTTPUtils::parseUnsignedDecimal(first);
    auto b = last.empty() ? std::nullopt : HTTPUtils::parseUnsignedDecimal(last);
    if (!first.empty() && !a) return std::nullopt;
    if (!last.empty() && !b) return std::nullopt;
    if (a && b) {
      if (*b < *a) return std::nullopt;
      // This only matches 0 to UINT64_MAX, whose length plus one would wrap to zero.
      if (*b - *a == UINT64_MAX) return std::nullopt;
      range = ByteRange{*a, *b - *a + 1};
    } else if (a) {
      if (*a >= contentLength) return std::nullopt;
      // An open range runs to the end. For example, "200-" of 1000 bytes gives {200, 800}.
      range = ByteRange{*a, contentLength - *a};
    } else if (b) {
      if (*b > contentLength) return std::nullopt;
      // A suffix counts from the end. For example, "-300" of 1000 bytes gives {700, 300}; "-0"
      // yields length 0 and is refused below.
      range = ByteRange{contentLength - *b, *b};
    } else {
      return std::nullopt;
    }
  }
  // Every byte of the range must lie inside the body.
  if (range->length == 0 || range->location >= contentLength || range->length > contentLength - range->location)
    return std::nullopt;
  return range;
}

}  // namespace

bool HTTPUtils::equalsIgnoringCase(std::string_view a, std::string_view b) {
  // Comparison is per byte through tolower; different lengths never match.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<uint64_t> HTTPUtils::parseUnsignedDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // This rejects any digit that would push the value past UINT64_MAX before the multiply and add
    // happen.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::vector<ByteRange>> HTTPUtils::parseRangeRequest(std::string_view value, uint64_t contentLength) {
  size_t equals = value.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // The unit must be "bytes", compared ignoring case, with blanks around it allowed.
  if (!equalsIgnoringCase(trimBlanks(value.substr(0, equals)), "bytes")) return std::nullopt;
  std::string_view rest = trimBlanks(value.substr(equals + 1));

  std::vector<ByteRange> ranges;
  while (true) {
    size_t comma = rest.find(',');
    // An empty element, such as after a trailing comma, has no digits and fails, which rejects the
    // whole header.
    auto range = parseOneRange(rest.substr(0, comma), contentLength);
    if (!range) return std::nullopt;
    ranges.push_back(*range);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }

  // Overlapping ranges reject the header; sorted, only neighbours can overlap.
  std::vector<ByteRange> sorted = ranges;
  std::sort(sorted.begin(), sorted.end(), [](const ByteRange& x, const ByteRange& y) { return x.location < y.location; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (ByteRange::intersection(sorted[i - 1], sorted[i]).length > 0) return std::nullopt;
  }
  // The ranges are returned in request order, not the sorted order. For example,
  // "bytes=500-599,0-99" gives {500, 100} then {0, 100}.
  return ranges;
}

std::string HTTPUtils::dateAsString(std::time_t time) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  gmtime_r(&time, &tm);
  char text[64];
  // The result has the fixed form "Day, DD Mon YYYY HH:MM:SS GMT", in UTC.
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday % 7], tm.tm_mday,
                kMonths[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

std::string HTTPUtils::percentDecode(std::string_view text) { return platform::percentDecode(text); }

std::string HTTPUtils::percentEncode(std::string_view text) { return platform::percentEncode(text); }

std::string HTTPUtils::htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Exactly five characters are replaced; every other byte, non-ASCII included, is copied as it
    // is.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string HTTPUtils::newUUIDString() { return UUID().description(); }

}  // namespace corvane

/*
 * Reads and writes KDBX date strings. parse accepts either ISO 8601 text or a binary form: 12
 * base64 characters for 8 little-endian bytes of seconds since 0001-01-01 UTC. formatBinary writes
 * the binary form and format writes UTC text ending in Z.
 */
#include "core/kdb4/Kdb4Date.h"

#include <cmath>
#include <cstdio>

#include "platform/Base64.h"

namespace corvane {
namespace {

// Reads exactly `digits` decimal digits at pos.
bool number(std::string_view text, size_t& pos, int digits, int& value) {
  // Fails when fewer than `digits` characters remain or one of them is not a digit; pos moves only
  // on success.
  if (pos + static_cast<size_t>(digits) > text.size()) return false;
  value = 0;
  for (int i = 0; i < digits; ++i) {
    char c = text[pos + static_cast<size_t>(i)];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += static_cast<size_t>(digits);
  return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// Seconds from 0001-01-01 to 1970-01-01, both 00:00:00 UTC.
constexpr int64_t kSecondsBeforeUnixEpoch = 62135596800;

bool isBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

bool Kdb4Date::isBinary(std::string_view text) {
  // Eight bytes encode to 11 base64 characters plus one padding '=', which gives exactly this
  // shape.
  if (text.size() != 12 || text[11] != '=') return false;
  for (size_t i = 0; i < 11; ++i) {
    if (!isBase64Character(text[i])) return false;
  }
  return true;
}

std::string Kdb4Date::formatBinary(platform::Date date) {
  // Fractions of a second are dropped; 1970-01-01T00:00:00Z becomes 62135596800, stored least
  // significant byte first.
  auto seconds = static_cast<int64_t>(std::floor(date.timeIntervalSince1970())) + kSecondsBeforeUnixEpoch;
  std::vector<uint8_t> bytes(8);
  for (size_t i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(seconds) >> (8 * i));
  std::vector<uint8_t> text = Base64::encode(bytes);
  return std::string(text.begin(), text.end());
}

std::optional<platform::Date> Kdb4Date::parse(std::string_view text) {
  if (isBinary(text)) {
    std::vector<uint8_t> bytes = Base64::decode(text);
    if (bytes.size() != 8) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    auto seconds = static_cast<int64_t>(value);
    return platform::Date(static_cast<double>(seconds - kSecondsBeforeUnixEpoch));
  }
  size_t pos = 0;
  platform::DateComponents c;
  int year = 0;
  if (!number(text, pos, 4, year) || !expect(text, pos, '-') || !number(text, pos, 2, c.month) ||
      !expect(text, pos, '-') || !number(text, pos, 2, c.day)) {
    return std::nullopt;
  }
  c.year = year;
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31) return std::nullopt;
  double fraction = 0;
  if (expect(text, pos, 'T')) {
    if (!number(text, pos, 2, c.hour) || !expect(text, pos, ':') || !number(text, pos, 2, c.minute) ||
        !expect(text, pos, ':') || !number(text, pos, 2, c.second)) {
      return std::nullopt;
    }
    // An hour of 24 and a second of 60 both pass this check.
    if (c.hour > 24 || c.minute > 59 || c.second > 60) return std::nullopt;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
      ++pos;
      // Any number of fraction digits is read: ".25" adds 0.25 seconds, and a separator with no
      // digit after it fails.
      double scale = 0.1;
      size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        fraction += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == start) return std::nullopt;
    }
  }
  // With no zone designator, the components are read as local time.
  if (pos == text.size()) {
    return platform::Date(platform::dateFromLocalComponents(c).timeIntervalSince1970() + fraction);
  }
  int offsetSeconds = 0;
  if (text[pos] == 'Z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int hours = 0, minutes = 0;
    if (!number(text, pos, 2, hours)) return std::nullopt;
    // Minutes are optional and the colon may be left out, so "+05", "+0530" and "+05:30" are all
    // accepted.
    if (pos < text.size()) {
      expect(text, pos, ':');
      if (!number(text, pos, 2, minutes)) return std::nullopt;
    }
    // For "+05:30" this is 19800, which is subtracted below to reach UTC, so 12:00+05:30 becomes
    // 06:30 UTC.
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  double utc = platform::dateFromUtcComponents(c).timeIntervalSince1970();
  return platform::Date(utc - offsetSeconds + fraction);
}

std::string Kdb4Date::format(platform::Date date) {
  platform::DateComponents c = platform::utcComponents(date);
  char text[64];
  // Only whole seconds are written; any fraction of the date is lost.
  std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(c.year), c.month, c.day,
                c.hour, c.minute, c.second);
  return text;
}

}  // namespace corvane

/*
 * Turns a pattern into tokens once, then walks them both to format and to read dates. tokenize()
 * splits the pattern into letter runs (letter and count) and literal text, merging neighbouring
 * literals; stringFromDate() renders each token from the calendar fields in the formatter's zone;
 * dateFromString() matches each token in order with a Scanner, gathers the values in Fields, then
 * validates them and converts them through a Calendar. Both directions share the name tables, so
 * names are written and read with the same spelling.
 */
#include "platform/DateFormatter.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Calendar.h"

namespace corvane::platform {
namespace {

// Indexed by month minus one; reading turns the matched index back into a month by adding one.
constexpr const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
// Indexed by Calendar::weekday() minus one, so Sunday comes first.
constexpr const char* kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Letters whose reading consumes digits; M counts only as M or MM. dateFromString uses this to
// tell whether the next token would run into the digits of the current one.
bool isNumericField(char letter, int count) {
  switch (letter) {
    case 'y': case 'd': case 'H': case 'h': case 'm': case 's': case 'S':
      return true;
    case 'M':
      return count <= 2;
    default:
      return false;
  }
}

// Zero-pads to at least width digits and never truncates: width 2 gives 7 as "07" and 2024 as
// "2024".
std::string padded(int64_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%0*lld", width, static_cast<long long>(value));
  return buffer;
}

// Offsets are cut to whole minutes with the sign taken from the seconds: -5400 gives "-0130", or
// "-01:30" with withColon.
std::string offsetText(int seconds, bool withColon, bool zForZero) {
  if (zForZero && seconds == 0) return "Z";
  char sign = seconds < 0 ? '-' : '+';
  int magnitude = std::abs(seconds) / 60;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, withColon ? "%c%02d:%02d" : "%c%02d%02d", sign, magnitude / 60, magnitude % 60);
  return buffer;
}

// Casting to unsigned char keeps the argument of tolower in range for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Reading state: the fields seen so far.
struct Fields {
  // These defaults apply to fields the pattern does not contain: a pattern without a year reads
  // dates in 1970, one without a time reads midnight.
  int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  double fraction = 0;
  // pm and hasAmPm come from an a token, twelveHour from an h token; the hour is adjusted only
  // after every token is read, since a may come before or after h.
  bool pm = false, hasAmPm = false, twelveHour = false;
  // Set only when the text carries a zone, which then replaces the formatter's zone.
  std::optional<int> offset;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ == text_.size(); }

  // Up to maxDigits digits, at least minDigits.
  std::optional<int64_t> number(int minDigits, int maxDigits) {
    // Reads greedily: with maxDigits 2, "123" yields 12 and leaves 3. Digits read before a failure
    // stay consumed.
    size_t start = pos_;
    int64_t value = 0;
    while (pos_ < text_.size() && pos_ - start < static_cast<size_t>(maxDigits) &&
           std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      value = value * 10 + (text_[pos_++] - '0');
    }
    if (pos_ - start < static_cast<size_t>(minDigits)) return std::nullopt;
    return value;
  }

  bool literal(std::string_view expected) {
    // substr clamps at the end of the text, so a remainder shorter than expected simply compares
    // unequal.
    if (text_.substr(pos_, expected.size()) != expected) return false;
    pos_ += expected.size();
    return true;
  }

  // The index of the name that starts here (case-insensitive, longest first).
  template <size_t N>
  std::optional<int> name(const char* const (&names)[N]) {
    // Every name is tried and the longest match wins, so a shorter name that is a prefix cannot
    // cut a longer one short; with no match foundLength stays 0 and the position does not move.
    std::optional<int> found;
    size_t foundLength = 0;
    for (size_t i = 0; i < N; ++i) {
      std::string_view candidate(names[i]);
      if (candidate.size() > foundLength && equalsIgnoringCase(text_.substr(pos_, candidate.size()), candidate)) {
        found = static_cast<int>(i);
        foundLength = candidate.size();
      }
    }
    pos_ += foundLength;
    return found;
  }

  // "Z", "GMT", "UTC", optionally followed by, or simply, +hh, +hhmm, +hh:mm.
  std::optional<int> zone() {
    // Examples: "+05:30" and "+0530" give 19800, "GMT" alone gives 0, "GMT-01" gives -3600; "+05:"
    // fails because a colon demands two minute digits.
    if (literal("Z")) return 0;
    bool named = literal("GMT") || literal("UTC");
    if (pos_ >= text_.size() || (text_[pos_] != '+' && text_[pos_] != '-')) {
      if (named) return 0;
      return std::nullopt;
    }
    int sign = text_[pos_++] == '-' ? -1 : 1;
    auto hours = number(2, 2);
    if (!hours || *hours > 23) return std::nullopt;
    int64_t minutes = 0;
    bool colon = literal(":");
    if (auto m = number(2, 2)) {
      minutes = *m;
    } else if (colon) {
      return std::nullopt;
    }
    if (minutes > 59) return std::nullopt;
    return sign * static_cast<int>(*hours * 3600 + minutes * 60);
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A month's length is the distance from its first day to the next month's first day; month 12 asks
// for month 13, which daysFromCivil carries into January of the next year. February 2024 gives 29.
bool validDay(int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1) return false;
  int64_t first = Calendar::daysFromCivil(year, month, 1);
  int64_t next = Calendar::daysFromCivil(year, month + 1, 1);
  return day <= next - first;
}

}  // namespace

// Tokenizing once here lets each format or read call just walk tokens_.
DateFormatter::DateFormatter(std::string pattern, TimeZone zone) : pattern_(std::move(pattern)), zone_(zone) {
  tokenize();
}

void DateFormatter::tokenize() {
  const std::string& p = pattern_;
  for (size_t i = 0; i < p.size();) {
    // A doubled quote outside a run is one quote; otherwise a quote opens a run where a doubled
    // quote is a quote and a single one ends it, so "'o''clock'" gives "o'clock". A run left open
    // takes the rest of the pattern.
    if (p[i] == '\'') {
      std::string text;
      if (i + 1 < p.size() && p[i + 1] == '\'') {
        text = "'";
        i += 2;
      } else {
        ++i;
        while (i < p.size()) {
          if (p[i] == '\'') {
            if (i + 1 < p.size() && p[i + 1] == '\'') {
              text += '\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          text += p[i++];
        }
      }
      tokens_.push_back({0, 0, std::move(text)});
    } else if (isPatternLetter(p[i])) {
      // A run of one letter becomes one token: "yyyy" gives {'y', 4}, "MMM" gives {'M', 3}.
      size_t start = i;
      while (i < p.size() && p[i] == p[start]) ++i;
      tokens_.push_back({p[start], static_cast<int>(i - start), {}});
    } else {
      tokens_.push_back({0, 0, std::string(1, p[i++])});
    }
    // Neighbouring literal pieces read as one.
    if (tokens_.size() >= 2 && tokens_.back().letter == 0 && tokens_[tokens_.size() - 2].letter == 0) {
      tokens_[tokens_.size() - 2].literal += tokens_.back().literal;
      tokens_.pop_back();
    }
  }
}

std::string DateFormatter::stringFromDate(Date date) const {
  // Fields and offset both come from the formatter's zone at this date, so Z and z agree with the
  // printed time.
  Calendar calendar(zone_);
  DateComponents c = calendar.components(date);
  int offset = zone_.secondsFromGMT(date);
  std::string out;
  for (const Token& t : tokens_) {
    switch (t.letter) {
      case 0: out += t.literal; break;
      // yy takes the last two digits, kept positive for negative years: 2024 gives "24", -5 gives
      // "95"; other counts pad the full year.
      case 'y': out += t.count == 2 ? padded(((c.year % 100) + 100) % 100, 2) : padded(c.year, t.count); break;
      case 'M':
        if (t.count >= 4) {
          out += kLongMonths[c.month - 1];
        } else if (t.count == 3) {
          out += kShortMonths[c.month - 1];
        } else {
          out += padded(c.month, t.count);
        }
        break;
      case 'd': out += padded(c.day, t.count); break;
      case 'H': out += padded(c.hour, t.count); break;
      // Hours 0 and 12 both print as 12, so midnight is 12 AM and 13:00 is 1 PM.
      case 'h': out += padded(c.hour % 12 == 0 ? 12 : c.hour % 12, t.count); break;
      case 'a': out += c.hour < 12 ? "AM" : "PM"; break;
      case 'm': out += padded(c.minute, t.count); break;
      case 's': out += padded(c.second, t.count); break;
      case 'S': {
        // The fraction is truncated to count digits, not rounded: 0.257 under SS gives 25.
        double fraction = date.timeIntervalSince1970() - std::floor(date.timeIntervalSince1970());
        auto digits = static_cast<int64_t>(std::floor(fraction * std::pow(10.0, t.count)));
        out += padded(digits, t.count);
        break;
      }
      case 'E': out += (t.count >= 4 ? kLongDays : kShortDays)[calendar.weekday(date) - 1]; break;
      // Counts one to four give "+0100"; five or more give "Z" for a zero offset and "+01:00"
      // otherwise.
      case 'Z': out += t.count >= 5 ? offsetText(offset, true, true) : offsetText(offset, false, false); break;
      // Whatever the count, z prints plain GMT for a zero offset and GMT+01:00 otherwise.
      case 'z': out += offset == 0 ? std::string("GMT") : "GMT" + offsetText(offset, true, false); break;
      // Letters outside the table are written back as their run, e.g. "G" stays "G".
      default: out += std::string(static_cast<size_t>(t.count), t.letter); break;
    }
  }
  return out;
}

std::optional<Date> DateFormatter::dateFromString(std::string_view text) const {
  Scanner in(text);
  Fields f;
  for (size_t i = 0; i < tokens_.size(); ++i) {
    const Token& t = tokens_[i];
    // A number directly followed by another numeric field has a fixed width.
    bool fixed = i + 1 < tokens_.size() && isNumericField(tokens_[i + 1].letter, tokens_[i + 1].count);
    // Fixed fields need exactly width digits; others take 1 up to max(width, 9). Reading
    // "20240131" with "yyyyMMdd", y reads exactly 2024 because MM follows, MM reads 01, and dd,
    // last, reads 31.
    auto digits = [&](int width) { return fixed ? in.number(width, width) : in.number(1, std::max(width, 9)); };
    switch (t.letter) {
      case 0:
        if (!in.literal(t.literal)) return std::nullopt;
        break;
      case 'y': {
        // yy reads two digits into 2000-2099: "99" gives 2099.
        auto v = digits(t.count == 2 ? 2 : std::max(t.count, 4));
        if (!v) return std::nullopt;
        f.year = t.count == 2 ? 2000 + *v % 100 : *v;
        break;
      }
      case 'M': {
        std::optional<int64_t> v;
        if (t.count >= 4) {
          if (auto n = in.name(kLongMonths)) v = *n + 1;
        } else if (t.count == 3) {
          if (auto n = in.name(kShortMonths)) v = *n + 1;
        } else {
          v = digits(2);
        }
        if (!v || *v < 1 || *v > 12) return std::nullopt;
        f.month = static_cast<int>(*v);
        break;
      }
      case 'd': case 'H': case 'h': case 'm': case 's': {
        auto v = digits(2);
        // Unfixed reads may take up to nine digits, so values above 99 are refused here; tighter
        // ranges such as hour at most 23 are checked once all tokens are read.
        if (!v || *v > 99) return std::nullopt;
        int value = static_cast<int>(*v);
        if (t.letter == 'd') f.day = value;
        if (t.letter == 'H') f.hour = value;
        if (t.letter == 'h') {
          f.hour = value;
          f.twelveHour = true;
        }
        if (t.letter == 'm') f.minute = value;
        if (t.letter == 's') f.second = value;
        break;
      }
      case 'S': {
        auto v = digits(t.count);
        if (!v) return std::nullopt;
        // Scaled by the pattern's count, not the digits read: "25" under SS is 0.25, "5" under SSS
        // is 0.005.
        f.fraction = static_cast<double>(*v) / std::pow(10.0, t.count);
        break;
      }
      case 'a':
        // Only all-upper or all-lower AM and PM are accepted.
        if (in.literal("AM") || in.literal("am")) {
          f.hasAmPm = true;
        } else if (in.literal("PM") || in.literal("pm")) {
          f.hasAmPm = f.pm = true;
        } else {
          return std::nullopt;
        }
        break;
      case 'E':
        // The matched index is discarded, so any day name of the right length passes.
        if (!in.name(t.count >= 4 ? kLongDays : kShortDays)) return std::nullopt;
        break;
      case 'Z': case 'z': {
        auto offset = in.zone();
        if (!offset) return std::nullopt;
        f.offset = offset;
        break;
      }
      default:
        // Unknown letters must appear in the text as written, the way stringFromDate writes them.
        if (!in.literal(std::string(static_cast<size_t>(t.count), t.letter))) return std::nullopt;
    }
  }
  // Trailing text that no token consumed fails the whole read.
  if (!in.atEnd()) return std::nullopt;
  // With h, 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13; values outside 1-12 are refused.
  // With H and a, PM adds 12 only to hours below 12.
  if (f.twelveHour) {
    if (f.hour < 1 || f.hour > 12) return std::nullopt;
    f.hour = f.hour % 12 + (f.pm ? 12 : 0);
  } else if (f.hasAmPm && f.pm && f.hour < 12) {
    f.hour += 12;
  }
  // Second 60 passes this check; dateFromComponents carries it into the next minute.
  if (!validDay(f.year, f.month, f.day) || f.hour > 23 || f.minute > 59 || f.second > 60) return std::nullopt;
  DateComponents c{f.year, f.month, f.day, f.hour, f.minute, f.second};
  // A zone read from the text gives a fixed-offset calendar; otherwise the formatter's zone
  // applies with its daylight-saving rules. The fraction is added after the whole seconds are
  // converted.
  Calendar calendar(f.offset ? TimeZone::fixed(*f.offset) : zone_);
  return calendar.dateFromComponents(c).dateByAddingTimeInterval(f.fraction);
}

std::string DateFormatter::httpDate(Date date) {
  // Builds a fresh GMT formatter on each call.
  return DateFormatter(kHTTPDatePattern, TimeZone::gmt()).stringFromDate(date);
}

std::string DateFormatter::description(Date date) {
  return DateFormatter(kDescriptionPattern, TimeZone::local()).stringFromDate(date);
}

}  // namespace corvane::platform

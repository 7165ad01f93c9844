/*
 * Checks the calendar, the pattern formatter and the ISO 8601 reader against instants worked out
 * by hand and against the C library's own GMT conversion. Most tests pin the process time zone
 * with ZoneScope to a POSIX rule for central Europe, so local results do not depend on the machine
 * running them. Expected instants are built in GMT through utc(), so they read as plain UTC times.
 * The ZoneScope destructor puts TZ back, so each test leaves the zone as it found it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/DateFormatter.h"
#include "platform/ISO8601DateFormatter.h"

namespace corvane::platform {
namespace {

// Sets TZ for the test's lifetime. POSIX rule strings need no zone database.
class ZoneScope {
 public:
  // Keeps any previous TZ so the destructor can restore it, then calls tzset so the C library
  // rereads the variable before Calendar or TimeZone query it.
  explicit ZoneScope(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Restores the saved value, or removes TZ when there was none, and calls tzset again so code
  // after the test sees the change.
  ~ZoneScope() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was unset on entry, which tells the destructor to unset rather than set.
  std::optional<std::string> saved_;
};

// POSIX rule with standard time CET at UTC+1 (the sign is inverted in this syntax) and summer time
// CEST at UTC+2. Summer time starts on the last Sunday of March at the default 02:00 and ends on
// the last Sunday of October at 03:00 local time.
constexpr char kBerlin[] = "CET-1CEST,M3.5.0,M10.5.0/3";

// Builds an instant from wall-clock fields read in GMT; omitted time fields are zero.
Date utc(int64_t y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return Calendar(TimeZone::gmt()).dateFromComponents({y, mo, d, h, mi, s});
}

// Compares field by field, so a failure names the field that differs.
void expectComponents(const DateComponents& c, DateComponents expected) {
  EXPECT_EQ(c.year, expected.year);
  EXPECT_EQ(c.month, expected.month);
  EXPECT_EQ(c.day, expected.day);
  EXPECT_EQ(c.hour, expected.hour);
  EXPECT_EQ(c.minute, expected.minute);
  EXPECT_EQ(c.second, expected.second);
}

TEST(Calendar, AgreesWithTheCLibraryOverManyYears) {
  Calendar gmt(TimeZone::gmt());
  // Steps by 97 days plus 3671 seconds, 8,384,471 seconds in all, so successive samples fall at
  // different times of day. From -5e9 to 7e10 seconds that is about 8,945 samples, spanning
  // roughly the early 1800s to the late 4100s.
  for (int64_t t = -5000000000LL; t < 70000000000LL; t += 86400 * 97 + 3671) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    DateComponents c = gmt.components(Date(static_cast<double>(t)));
    ASSERT_EQ(c.year, tm.tm_year + 1900) << t;
    ASSERT_EQ(c.month, tm.tm_mon + 1) << t;
    ASSERT_EQ(c.day, tm.tm_mday) << t;
    // Time of day is compared as seconds since midnight, so one assertion covers hour, minute and
    // second together.
    ASSERT_EQ(c.second + 60 * c.minute + 3600 * c.hour, tm.tm_sec + 60 * tm.tm_min + 3600 * tm.tm_hour) << t;
    // tm_wday counts from 0 on Sunday, so the calendar's weekday is expected to run from 1 on
    // Sunday to 7 on Saturday.
    ASSERT_EQ(gmt.weekday(Date(static_cast<double>(t))), tm.tm_wday + 1) << t;
    // Rebuilding the instant from the split fields must give back exactly the same second.
    ASSERT_EQ(gmt.dateFromComponents(c).timeIntervalSince1970(), static_cast<double>(t));
  }
}

TEST(Calendar, NormalisesOutOfRangeFields) {
  Calendar gmt(TimeZone::gmt());
  struct Case {
    DateComponents given, expected;
  };
  // Out-of-range fields carry into the next larger field. Month -11 of 2010 works out as follows:
  // month 0 is December 2009, so -11 is January 2009. Day 0 of March is the last day of February,
  // which is the 29th in the leap year 2012.
  const Case cases[] = {
      {{2010, 13, 1, 0, 0, 0}, {2011, 1, 1, 0, 0, 0}},
      {{2010, 3, 0, 0, 0, 0}, {2010, 2, 28, 0, 0, 0}},
      {{2012, 3, 0, 0, 0, 0}, {2012, 2, 29, 0, 0, 0}},
      {{2010, 0, 15, 0, 0, 0}, {2009, 12, 15, 0, 0, 0}},
      {{2010, 1, 31, 24, 0, 0}, {2010, 2, 1, 0, 0, 0}},
      {{2010, 1, 1, 0, -1, 0}, {2009, 12, 31, 23, 59, 0}},
      {{2010, 1, 1, 0, 0, 3600}, {2010, 1, 1, 1, 0, 0}},
      {{2010, -11, 1, 0, 0, 0}, {2009, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) expectComponents(gmt.components(gmt.dateFromComponents(c.given)), c.expected);
}

TEST(Calendar, SplitsAndBuildsAroundDaylightSavingChanges) {
  ZoneScope zone(kBerlin);
  Calendar local = Calendar::current();
  // 2021-03-28 01:00 UTC: clocks jump from 02:00 CET to 03:00 CEST.
  expectComponents(local.components(utc(2021, 3, 28, 0, 59, 59)), {2021, 3, 28, 1, 59, 59});
  // One second after 01:59:59 CET the local reading is 03:00 CEST, so no 02:xx reading ever
  // appears.
  expectComponents(local.components(utc(2021, 3, 28, 1, 0, 0)), {2021, 3, 28, 3, 0, 0});
  EXPECT_EQ(local.dateFromComponents({2021, 3, 28, 3, 0, 0}), utc(2021, 3, 28, 1));
  // 01:30 is still standard time at UTC+1, so it is 00:30 UTC.
  EXPECT_EQ(local.dateFromComponents({2021, 3, 28, 1, 30, 0}), utc(2021, 3, 28, 0, 30));
  // 02:30 does not exist that day: it moves forward by the gap, to 03:30 CEST.
  EXPECT_EQ(local.dateFromComponents({2021, 3, 28, 2, 30, 0}), utc(2021, 3, 28, 1, 30));

  // 2021-10-31 01:00 UTC: clocks go back from 03:00 CEST to 02:00 CET; 02:30 happens twice.
  expectComponents(local.components(utc(2021, 10, 31, 0, 30)), {2021, 10, 31, 2, 30, 0});
  // This second 02:30 is CET at UTC+1, an hour after the first 02:30, which was CEST at 00:30 UTC.
  expectComponents(local.components(utc(2021, 10, 31, 1, 30)), {2021, 10, 31, 2, 30, 0});
  EXPECT_EQ(local.dateFromComponents({2021, 10, 31, 2, 30, 0}), utc(2021, 10, 31, 0, 30)) << "first occurrence";
  // 03:30 on that day exists only after the change, in CET, which makes it 02:30 UTC.
  EXPECT_EQ(local.dateFromComponents({2021, 10, 31, 3, 30, 0}), utc(2021, 10, 31, 2, 30));

  // Adding a day by components across the change keeps the wall-clock time.
  Date before = local.dateFromComponents({2021, 3, 27, 12, 0, 0});
  DateComponents next = local.components(before);
  next.day += 1;
  // From 12:00 CET on the 27th to 12:00 CEST on the 28th is only 23 hours, because the clocks
  // skipped one.
  EXPECT_EQ(local.dateFromComponents(next).timeIntervalSinceDate(before), 23 * 3600);

  // TimeZone::local follows the TZ set by the scope: 3600 seconds east of GMT in winter and 7200
  // in summer.
  EXPECT_EQ(TimeZone::local().secondsFromGMT(utc(2021, 1, 1)), 3600);
  EXPECT_EQ(TimeZone::local().secondsFromGMT(utc(2021, 7, 1)), 7200);
}

TEST(DateFormatter, FormatsThePatternsInUse) {
  ZoneScope zone(kBerlin);
  // 18:06:01.25 UTC is 20:06:01 in CEST; the quarter second shows only in the SSS field, as 250.
  Date date = utc(2011, 4, 5, 18, 6, 1).dateByAddingTimeInterval(0.25);
  struct Case {
    const char* pattern;
    TimeZone zone;
    const char* expected;
  };
  // The fixed zone of minus 5.5 hours turns 18:06:01 UTC into 12:36:01 -0530. ZZZZZ prints Z for a
  // zero offset, and z prints the zone's short name. A doubled quote, inside or outside a quoted
  // run, is one literal apostrophe.
  const Case cases[] = {
      {DateFormatter::kShortDateTimePattern, TimeZone::local(), "2011-04-05 20:06"},
      {DateFormatter::kTimestampPattern, TimeZone::gmt(), "2011-04-05T18:06:01Z"},
      {DateFormatter::kHTTPDatePattern, TimeZone::gmt(), "Tue, 05 Apr 2011 18:06:01 GMT"},
      {DateFormatter::kRFC822Pattern, TimeZone::local(), "Tue, 05 Apr 2011 20:06:01 +0200"},
      {DateFormatter::kDescriptionPattern, TimeZone::fixed(-(5 * 3600 + 30 * 60)), "2011-04-05 12:36:01 -0530"},
      {"EEEE d MMMM yy, h:mm a, SSS", TimeZone::gmt(), "Tuesday 5 April 11, 6:06 PM, 250"},
      {"'It''s' HH 'o''clock' ZZZZZ z", TimeZone::gmt(), "It's 18 o'clock Z GMT"},
      {"yyyy-MM-dd", TimeZone::local(), "2011-04-05"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateFormatter(c.pattern, c.zone).stringFromDate(date), c.expected) << c.pattern;
  // httpDate writes in GMT whatever the local zone is.
  EXPECT_EQ(DateFormatter::httpDate(utc(1994, 11, 6, 8, 49, 37)), "Sun, 06 Nov 1994 08:49:37 GMT");
  // description uses the local zone, which here gives CEST and +0200.
  EXPECT_EQ(DateFormatter::description(date), "2011-04-05 20:06:01 +0200");
  // distantFuture is the first second of the year 4001 UTC.
  EXPECT_EQ(DateFormatter(DateFormatter::kTimestampPattern, TimeZone::gmt()).stringFromDate(Date::distantFuture()),
            "4001-01-01T00:00:00Z");
}

TEST(DateFormatter, ReadsWhatItWritesAndRejectsTheRest) {
  ZoneScope zone(kBerlin);
  DateFormatter rfc822(DateFormatter::kRFC822Pattern, TimeZone::gmt());
  EXPECT_EQ(rfc822.dateFromString("Sat, 21 Aug 2010 22:31:20 +0000"), utc(2010, 8, 21, 22, 31, 20));
  // A -0130 offset lies an hour and a half west, so 22:31:20 local is 00:01:20 UTC on the next
  // day.
  EXPECT_EQ(rfc822.dateFromString("Sat, 21 Aug 2010 22:31:20 -0130"), utc(2010, 8, 22, 0, 1, 20));
  // Day and month names match without regard to case, and a literal GMT is accepted in place of a
  // numeric offset.
  EXPECT_EQ(rfc822.dateFromString("sat, 21 aug 2010 22:31:20 GMT"), utc(2010, 8, 21, 22, 31, 20));

  DateFormatter timestamp(DateFormatter::kTimestampPattern, TimeZone::gmt());
  EXPECT_EQ(timestamp.dateFromString("2011-04-05T18:06:01Z"), utc(2011, 4, 5, 18, 6, 1));
  // With no zone given, the formatter reads in the local zone, so 20:06 CEST is 18:06 UTC.
  DateFormatter local(DateFormatter::kShortDateTimePattern);
  EXPECT_EQ(local.dateFromString("2011-04-05 20:06"), utc(2011, 4, 5, 18, 6));
  // Fixed-width digit fields are read with no separators between them.
  DateFormatter compact("yyyyMMddHHmmss", TimeZone::gmt());
  EXPECT_EQ(compact.dateFromString("20110405180601"), utc(2011, 4, 5, 18, 6, 1));

  // Each string breaks one rule: it is empty, lacks the zone, has text after the end, has an
  // unknown month, has a day February lacks, has hour 24, has an offset beyond 24 hours, or has no
  // comma after the weekday.
  const char* bad[] = {"",
                       "Sat, 21 Aug 2010 22:31:20",
                       "Sat, 21 Aug 2010 22:31:20 +0000 trailing",
                       "Sat, 21 Foo 2010 22:31:20 +0000",
                       "Sat, 31 Feb 2010 22:31:20 +0000",
                       "Sat, 21 Aug 2010 24:31:20 +0000",
                       "Sat, 21 Aug 2010 22:31:20 +2500",
                       "Sat 21 Aug 2010 22:31:20 +0000"};
  // Failure gives an empty optional rather than an exception.
  for (const char* text : bad) EXPECT_FALSE(rfc822.dateFromString(text)) << text;
}

TEST(ISO8601DateFormatter, ReadsTheCalendarForms) {
  ZoneScope zone(kBerlin);
  struct Case {
    const char* text;
    std::optional<Date> expected;
  };
  // An offset may be written with a colon, without one, or as hours only; -05 means five hours are
  // added to reach UTC. A bare date lands on 22:00 UTC the previous day. The rejected forms show
  // that the reader needs two-digit fields, real days, seconds, hours below 24, a complete offset,
  // nothing after the zone, and the T separator.
  const Case cases[] = {
      {"2011-04-05T18:06:01Z", utc(2011, 4, 5, 18, 6, 1)},
      {"2011-04-05T18:06:01+02:00", utc(2011, 4, 5, 16, 6, 1)},
      {"2011-04-05T18:06:01+0200", utc(2011, 4, 5, 16, 6, 1)},
      {"2011-04-05T18:06:01-05", utc(2011, 4, 5, 23, 6, 1)},
      {"2011-04-05T18:06:01", utc(2011, 4, 5, 16, 6, 1)},  // the device's zone, CEST
      {"2011-01-05T18:06:01", utc(2011, 1, 5, 17, 6, 1)},  // CET
      {"2011-04-05", utc(2011, 4, 4, 22)},                 // local midnight
      {"2011-04-05Z", utc(2011, 4, 5)},
      {"2011-04-05T18:06:01.5Z", utc(2011, 4, 5, 18, 6, 1).dateByAddingTimeInterval(0.5)},
      {"4001-01-01T00:00:00Z", Date::distantFuture()},
      {"", std::nullopt},
      {"2011-4-05", std::nullopt},
      {"2011-04-31", std::nullopt},
      {"2011-13-01", std::nullopt},
      {"2011-04-05T18:06", std::nullopt},
      {"2011-04-05T25:06:01Z", std::nullopt},
      {"2011-04-05T18:06:01+", std::nullopt},
      {"2011-04-05T18:06:01Zjunk", std::nullopt},
      {"2011-04-05 18:06:01", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ISO8601DateFormatter::dateFromString(c.text), c.expected) << c.text;
}

// Interval zero from the reference date is 2001-01-01 00:00 UTC, and the interval counts seconds,
// so one second later reads as 1.0.
TEST(Date, ReferenceDateAndDistantFuture) {
  EXPECT_EQ(Date::dateWithTimeIntervalSinceReferenceDate(0), utc(2001, 1, 1));
  EXPECT_EQ(utc(2001, 1, 1, 0, 0, 1).timeIntervalSinceReferenceDate(), 1.0);
  EXPECT_EQ(Date::distantFuture(), utc(4001, 1, 1));
}

}  // namespace
}  // namespace corvane::platform

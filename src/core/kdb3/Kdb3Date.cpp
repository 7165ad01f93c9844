/*
 * Converts KDB 1.x time stamps between the 5-byte packed file form, the 7-byte in-memory stamp and
 * platform dates in local time. Reading a file unpacks the bit fields into a stamp, and writing
 * packs the stamp back. Expiry stamps map the fixed never-expires stamp to nullopt and back.
 */
#include "core/kdb3/Kdb3Date.h"

namespace corvane {

void Kdb3Date::date(uint8_t* stamp, const uint8_t* packed) {
  uint32_t p0 = packed[0], p1 = packed[1], p2 = packed[2], p3 = packed[3], p4 = packed[4];
  // Fields run most-significant first across the 5 bytes. Year 2024 is stored as p0 = 31 and the
  // top six bits of p1 = 40, since 31 × 64 + 40 = 2024.
  uint32_t year = ((p0 << 6) & 0x3FFF) | (p1 >> 2);
  uint32_t month = ((p1 & 0x03) << 2) | (p2 >> 6);
  uint32_t day = (p2 >> 1) & 0x1F;
  uint32_t hour = ((p2 & 0x01) << 4) | (p3 >> 4);
  uint32_t minute = ((p3 & 0x0F) << 2) | (p4 >> 6);
  uint32_t second = p4 & 0x3F;
  stamp[0] = static_cast<uint8_t>(year / 100);
  stamp[1] = static_cast<uint8_t>(year % 100);
  stamp[2] = static_cast<uint8_t>(month);
  stamp[3] = static_cast<uint8_t>(day);
  stamp[4] = static_cast<uint8_t>(hour);
  stamp[5] = static_cast<uint8_t>(minute);
  stamp[6] = static_cast<uint8_t>(second);
}

void Kdb3Date::dateToPacked(const uint8_t* stamp, uint8_t* packed) {
  // Values too wide for their slot are masked, not checked: a month above 15 or a year above 16383
  // loses its high bits.
  uint32_t year = uint32_t{stamp[0]} * 100 + stamp[1];
  uint32_t month = stamp[2], day = stamp[3], hour = stamp[4], minute = stamp[5], second = stamp[6];
  packed[0] = static_cast<uint8_t>((year >> 6) & 0x3F);
  packed[1] = static_cast<uint8_t>(((year & 0x3F) << 2) | ((month >> 2) & 0x03));
  packed[2] = static_cast<uint8_t>(((month & 0x03) << 6) | ((day & 0x1F) << 1) | ((hour >> 4) & 0x01));
  packed[3] = static_cast<uint8_t>(((hour & 0x0F) << 4) | ((minute >> 2) & 0x0F));
  packed[4] = static_cast<uint8_t>(((minute & 0x03) << 6) | (second & 0x3F));
}

void Kdb3Date::date(uint8_t* stamp, platform::Date date) {
  // The stamp holds local wall-clock time, so one date gives different stamps in different time
  // zones. toDate reads a stamp back in the current zone.
  platform::DateComponents c = platform::localComponents(date);
  stamp[0] = static_cast<uint8_t>(c.year / 100);
  stamp[1] = static_cast<uint8_t>(c.year % 100);
  stamp[2] = static_cast<uint8_t>(c.month);
  stamp[3] = static_cast<uint8_t>(c.day);
  stamp[4] = static_cast<uint8_t>(c.hour);
  stamp[5] = static_cast<uint8_t>(c.minute);
  stamp[6] = static_cast<uint8_t>(c.second);
}

platform::Date Kdb3Date::toDate(const uint8_t* stamp) {
  platform::DateComponents c;
  c.year = int64_t{stamp[0]} * 100 + stamp[1];
  c.month = stamp[2];
  c.day = stamp[3];
  c.hour = stamp[4];
  c.minute = stamp[5];
  c.second = stamp[6];
  return platform::dateFromLocalComponents(c);
}

std::optional<platform::Date> Kdb3Date::expiryOf(const Stamp& stamp) {
  // The comparison is exact over all 7 bytes, so a stamp one second away is treated as a real
  // expiry date.
  if (stamp == kNeverExpires) return std::nullopt;
  return toDate(stamp.data());
}

void Kdb3Date::setExpiry(Stamp& stamp, std::optional<platform::Date> date) {
  if (date) {
    Kdb3Date::date(stamp.data(), *date);
  } else {
    stamp = kNeverExpires;
  }
}

}  // namespace corvane

/*
 * Holds a KDB 1.x group's identifier, flags and four time stamps on top of the shared group type.
 * Dates live only as Kdb3Date stamps. The overriding getters convert a stamp on every call, and
 * the setters write into it in place, so no second copy of a date can go stale. The raw stamp
 * pointers let the parser fill stamps straight from the file and let the writer pack them back
 * out.
 */
#pragma once

#include <optional>
#include <string>

#include "core/KdbGroup.h"
#include "core/kdb3/Kdb3Date.h"

namespace corvane {

// A KDB 1.x group: identifier, flags and the packed-date time stamps. Its
// meta-stream entries are kept in the hidden list.
class Kdb3Group : public KdbGroup {
 public:
  Kdb3Group() : KdbGroup(KdbFormat::Kdb1) {}

  platform::Date getCreationDate() const override { return Kdb3Date::toDate(creation_.data()); }
  platform::Date getModificationDate() const override { return Kdb3Date::toDate(lastMod_.data()); }
  platform::Date getLastAccessDate() const override { return Kdb3Date::toDate(lastAccess_.data()); }
  // Only expiry is optional, so its stamp goes through expiryOf rather than toDate.
  std::optional<platform::Date> getExpiryDate() const override { return Kdb3Date::expiryOf(expiry_); }
  void setCreation(platform::Date date) override { Kdb3Date::date(creation_.data(), date); }
  void setLastMod(platform::Date date) override { Kdb3Date::date(lastMod_.data(), date); }
  void setLastAccess(platform::Date date) override { Kdb3Date::date(lastAccess_.data(), date); }
  void setExpiry(std::optional<platform::Date> date) override { Kdb3Date::setExpiry(expiry_, date); }

  uint8_t* getCreation() { return creation_.data(); }
  uint8_t* getLastMod() { return lastMod_.data(); }
  uint8_t* getLastAccess() { return lastAccess_.data(); }
  uint8_t* getExpiry() { return expiry_.data(); }
  const uint8_t* getCreation() const { return creation_.data(); }
  const uint8_t* getLastMod() const { return lastMod_.data(); }
  const uint8_t* getLastAccess() const { return lastAccess_.data(); }
  const uint8_t* getExpiry() const { return expiry_.data(); }

  uint32_t _id() const { return id_; }
  void set_id(uint32_t id) { id_ = id; }
  uint32_t _flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }

  std::string description() const;

 private:
  // The identifier that records link through: the writer renumbers it on every save, and the
  // parser matches entries' group identifiers against it.
  uint32_t id_ = 0;
  uint32_t flags_ = 0;
  Kdb3Date::Stamp creation_{}, lastMod_{}, lastAccess_{}, expiry_{};
};

}  // namespace corvane

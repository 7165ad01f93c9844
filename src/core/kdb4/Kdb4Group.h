/*
 * A KDBX group as the model holds it. It extends the shared group with a UUID kept as its text, a
 * Kdb4Times for its time stamps, and a Kdb4Layout that keeps the rest of its XML for the next
 * save. Every date getter and setter forwards to the Times object, so the parser's stored dates
 * and the accessors share one store.
 */
#pragma once

#include <string>

#include "core/KdbGroup.h"
#include "core/kdb4/Kdb4Layout.h"
#include "core/kdb4/Kdb4Times.h"

namespace corvane {

// A KDBX group: identifier, time stamps, and what else its element holds
// (kept as text for the next save).
class Kdb4Group : public KdbGroup {
 public:
  // Element names the parser matches; kUUID and kEntry are also used for entries and history.
  static constexpr const char* kGroup = "Group";
  static constexpr const char* kEntry = "Entry";
  static constexpr const char* kUUID = "UUID";
  static constexpr const char* kName = "Name";
  static constexpr const char* kIconID = "IconID";

  // The format, KDBX 3 unless given, is passed on to the base group.
  explicit Kdb4Group(KdbFormat format = KdbFormat::Kdbx3) : KdbGroup(format) {}

  platform::Date getCreationDate() const override { return times_.creationDate(); }
  platform::Date getModificationDate() const override { return times_.lastModDate(); }
  platform::Date getLastAccessDate() const override { return times_.lastAccessDate(); }
  std::optional<platform::Date> getExpiryDate() const override { return times_.expiryDate(); }
  void setCreation(platform::Date date) override { times_.setCreation(date); }
  void setLastMod(platform::Date date) override { times_.setLastMod(date); }
  void setLastAccess(platform::Date date) override { times_.setLastAccess(date); }
  void setExpiry(std::optional<platform::Date> date) override { times_.setExpiry(date); }

  Kdb4Times& times() { return times_; }
  const Kdb4Times& times() const { return times_; }
  // The identifier is kept as the file's text, not decoded.
  const std::string& _uuid() const { return uuid_; }
  void set_uuid(std::string uuid) { uuid_ = std::move(uuid); }
  Kdb4Layout& layout() { return layout_; }
  const Kdb4Layout& layout() const { return layout_; }

  std::string description() const;

 private:
  std::string uuid_;
  Kdb4Times times_;
  Kdb4Layout layout_;
};

}  // namespace corvane

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/BinaryContainer.h"
#include "core/KdbEntry.h"
#include "platform/UUID.h"
#include "core/kdb3/Kdb3Date.h"

namespace corvane {

// A KDB 1.x entry: identifier, one attachment and the packed-date time
// stamps. Meta-stream entries (other programs' settings) are entries too,
// kept hidden by their group.
class Kdb3Entry : public KdbEntry {
 public:
  static constexpr const char* kMetaStreamTitle = "Meta-Info";
  static constexpr const char* kMetaStreamUser = "SYSTEM";
  static constexpr const char* kMetaStreamURL = "$";
  static constexpr const char* kMetaStreamBinaryDesc = "bin-stream";

  // Plain construction: no identifier until the file supplies one.
  Kdb3Entry() : KdbEntry(KdbFormat::Kdb1) {}
  // A new entry with a fresh random identifier.
  static std::unique_ptr<Kdb3Entry> initWithNewUUID();

  platform::Date getCreationDate() const override { return Kdb3Date::toDate(creation_.data()); }
  platform::Date getModificationDate() const override { return Kdb3Date::toDate(lastMod_.data()); }
  platform::Date getLastAccessDate() const override { return Kdb3Date::toDate(lastAccess_.data()); }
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

  const std::optional<UUID>& _uuid() const { return uuid_; }
  void set_uuid(UUID uuid) { uuid_ = std::move(uuid); }
  const Text& _binaryDesc() const { return binaryDesc_; }
  void set_binaryDesc(Text desc) { binaryDesc_ = std::move(desc); }
  uint32_t _binarySize() const { return binarySize_; }
  void set_binarySize(uint32_t size) { binarySize_ = size; }
  const BinaryContainer* _binary() const { return binary_.get(); }
  void set_binary(std::unique_ptr<BinaryContainer> binary) { binary_ = std::move(binary); }
  // The group identifier the file gave the entry; written back for an entry
  // in no group (one whose group the file lacks).
  uint32_t _groupId() const { return groupId_; }
  void set_groupId(uint32_t id) { groupId_ = id; }

  // A meta-stream entry: attachment present, non-empty notes, "bin-stream",
  // "Meta-Info", "SYSTEM", "$", image 0.
  bool isMeta() const;
  bool isHidden() const override { return isMeta(); }
  std::string description() const;

 private:
  std::optional<UUID> uuid_;
  uint32_t groupId_ = 0;
  Kdb3Date::Stamp creation_{}, lastMod_{}, lastAccess_{}, expiry_{};
  Text binaryDesc_;
  uint32_t binarySize_ = 0;
  std::unique_ptr<BinaryContainer> binary_;
};

}  // namespace corvane

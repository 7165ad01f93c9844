#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbGroup.h"
#include "core/kdb3/Kdb3Date.h"
#include "core/kdb3/Kdb3Entry.h"

namespace corvane {

// A KDB 1.x group: the shared group operations plus identifier, flags, the
// packed-date time stamps and a hidden list of meta-stream entries.
class Kdb3Group : public KdbGroup {
 public:
  Kdb3Group() = default;
  ~Kdb3Group() override;

  Text getGroupName() const override { return title_; }
  void setGroupName(Text name) override { title_ = std::move(name); }
  uint32_t getImage() const override { return image_; }

  KdbGroup* getParent() const override;
  void setParent(KdbGroup* parent) override;

  const GroupList* getSubGroups() const override { return subGroups_ ? &*subGroups_ : nullptr; }
  void addSubGroup(std::unique_ptr<KdbGroup> group) override;
  void deleteSubGroup(KdbGroup* group) override;
  const EntryList* getEntries() const override { return entries_ ? &*entries_ : nullptr; }
  // Meta-stream entries go to the hidden list, all others to the visible one.
  void addEntry(std::unique_ptr<KdbEntry> entry) override;
  void deleteEntry(KdbEntry* entry) override;

  void setCreation(platform::Date date) override { Kdb3Date::date(creation_.data(), date); }
  void setLastMod(platform::Date date) override { Kdb3Date::date(lastMod_.data(), date); }
  void setLastAccess(platform::Date date) override { Kdb3Date::date(lastAccess_.data(), date); }
  void setExpiry(std::optional<platform::Date> date) override;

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
  uint32_t _image() const { return image_; }
  void set_image(uint32_t image) { image_ = image; }
  uint32_t _flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  const EntryList* _metaEntries() const { return metaEntries_ ? &*metaEntries_ : nullptr; }

  // Clears every parent reference below and including this group.
  void breakCyclcReference();
  std::string description() const;

 private:
  uint32_t id_ = 0;
  uint32_t image_ = 0;
  Text title_;
  Kdb3Group* parent_ = nullptr;
  std::optional<GroupList> subGroups_;
  std::optional<EntryList> entries_;
  std::optional<EntryList> metaEntries_;
  uint32_t flags_ = 0;
  Kdb3Date::Stamp creation_{}, lastMod_{}, lastAccess_{}, expiry_{};
};

}  // namespace corvane

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbEntry.h"
#include "platform/Date.h"

namespace corvane {

// One group of a loaded database. A group owns its subgroups and entries;
// children refer back to their parent without owning it.
class KdbGroup {
 public:
  using Text = std::optional<std::string>;
  using GroupList = std::vector<std::unique_ptr<KdbGroup>>;
  using EntryList = std::vector<std::unique_ptr<KdbEntry>>;
  virtual ~KdbGroup() = default;

  virtual Text getGroupName() const = 0;
  virtual void setGroupName(Text name) = 0;
  virtual uint32_t getImage() const = 0;

  // Null for the root.
  virtual KdbGroup* getParent() const = 0;
  virtual void setParent(KdbGroup* parent) = 0;

  // The group's own live list, or null when the group never had a subgroup.
  // Callers must not change the tree while walking a list.
  virtual const GroupList* getSubGroups() const = 0;
  // Appends the group and makes this group its parent.
  virtual void addSubGroup(std::unique_ptr<KdbGroup> group) = 0;
  // Clears the group's parent, removes it from the list and releases it with its contents.
  virtual void deleteSubGroup(KdbGroup* group) = 0;

  // The live list of visible entries, or null when the group never had one.
  virtual const EntryList* getEntries() const = 0;
  // Makes this group the entry's parent and appends it.
  virtual void addEntry(std::unique_ptr<KdbEntry> entry) = 0;
  // Clears the entry's parent, removes it from its list and releases it.
  virtual void deleteEntry(KdbEntry* entry) = 0;

  virtual void setCreation(platform::Date date) = 0;
  virtual void setLastMod(platform::Date date) = 0;
  virtual void setLastAccess(platform::Date date) = 0;
  // An absent date means the group never expires.
  virtual void setExpiry(std::optional<platform::Date> date) = 0;
};

}  // namespace corvane

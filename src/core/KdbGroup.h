#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbEntry.h"
#include "core/KdbFormat.h"
#include "platform/Date.h"

namespace corvane {

// One group of a loaded database. A group owns its subgroups and entries;
// children refer back to their parent without owning it, and only a group's
// add and delete operations set that reference. Each format adds its
// identifier and time-stamp storage.
class KdbGroup {
 public:
  using Text = std::optional<std::string>;
  using GroupList = std::vector<std::unique_ptr<KdbGroup>>;
  using EntryList = std::vector<std::unique_ptr<KdbEntry>>;

  virtual ~KdbGroup();
  KdbGroup(const KdbGroup&) = delete;
  KdbGroup& operator=(const KdbGroup&) = delete;

  KdbFormat format() const { return format_; }

  const Text& getGroupName() const { return name_; }
  void setGroupName(Text name) { name_ = std::move(name); }
  uint32_t getImage() const { return image_; }
  void setImage(uint32_t image) { image_ = image; }

  // Null for the root.
  KdbGroup* getParent() const { return parent_; }

  // The live lists; callers must not change the tree while walking one.
  const GroupList& getSubGroups() const { return subGroups_; }
  // Visible entries only.
  const EntryList& getEntries() const { return entries_; }
  // Entries kept out of the visible list (KDB 1.x meta streams), in file order.
  const EntryList& hiddenEntries() const { return hiddenEntries_; }

  // Appends the group and makes this group its parent. A group of another
  // format raises std::invalid_argument.
  void addSubGroup(std::unique_ptr<KdbGroup> group);
  // Removes the group from the list and releases it with its contents.
  void deleteSubGroup(KdbGroup* group);
  // Appends the entry (to the hidden list when it is hidden) and makes this
  // group its parent. An entry of another format raises std::invalid_argument.
  void addEntry(std::unique_ptr<KdbEntry> entry);
  // Removes the entry from its list and releases it.
  void deleteEntry(KdbEntry* entry);
  // Removes the entry from its list and hands it over, parent cleared; null
  // when it is not this group's.
  std::unique_ptr<KdbEntry> takeEntry(KdbEntry* entry);
  std::unique_ptr<KdbGroup> takeSubGroup(KdbGroup* group);

  virtual platform::Date getCreationDate() const = 0;
  virtual platform::Date getModificationDate() const = 0;
  virtual platform::Date getLastAccessDate() const = 0;
  // nullopt: the group never expires.
  virtual std::optional<platform::Date> getExpiryDate() const = 0;
  virtual void setCreation(platform::Date date) = 0;
  virtual void setLastMod(platform::Date date) = 0;
  virtual void setLastAccess(platform::Date date) = 0;
  virtual void setExpiry(std::optional<platform::Date> date) = 0;

 protected:
  explicit KdbGroup(KdbFormat format) : format_(format) {}

 private:
  KdbGroup* parent_ = nullptr;
  KdbFormat format_;
  uint32_t image_ = 0;
  Text name_;
  GroupList subGroups_;
  EntryList entries_;
  EntryList hiddenEntries_;
};

}  // namespace corvane

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbGroup.h"
#include "core/kdb4/Kdb4Entry.h"
#include "core/kdb4/Kdb4Times.h"
#include "platform/xml/XmlElement.h"

namespace corvane {

// A KDBX group: mirrors name, icon and time stamps of its Group element and
// owns the model objects of its entries and subgroups. Adding a child does
// not touch the document (the tree's createGroup/createEntry already placed
// the element); deleting one removes its element from the document at once.
class Kdb4Group : public KdbGroup {
 public:
  static constexpr const char* kGroup = "Group";
  static constexpr const char* kEntry = "Entry";
  static constexpr const char* kUUID = "UUID";
  static constexpr const char* kName = "Name";
  static constexpr const char* kIconID = "IconID";

  explicit Kdb4Group(XmlElement element) : element_(std::move(element)) {}
  ~Kdb4Group() override;

  Text getGroupName() const override { return title_; }
  void setGroupName(Text name) override { title_ = std::move(name); }
  uint32_t getImage() const override { return image_; }
  void set_image(uint32_t image) { image_ = image; }

  KdbGroup* getParent() const override;
  void setParent(KdbGroup* parent) override;
  Kdb4Group* parent() const { return parent_; }

  const GroupList* getSubGroups() const override { return subGroups_ ? &*subGroups_ : nullptr; }
  // group must be a Kdb4Group.
  void addSubGroup(std::unique_ptr<KdbGroup> group) override;
  void deleteSubGroup(KdbGroup* group) override;
  const EntryList* getEntries() const override { return entries_ ? &*entries_ : nullptr; }
  // entry must be a Kdb4Entry.
  void addEntry(std::unique_ptr<KdbEntry> entry) override;
  void deleteEntry(KdbEntry* entry) override;

  void setCreation(platform::Date date) override { times_.setCreation(date); }
  void setLastMod(platform::Date date) override { times_.setLastMod(date); }
  void setLastAccess(platform::Date date) override { times_.setLastAccess(date); }
  void setExpiry(std::optional<platform::Date> date) override { times_.setExpiry(date); }
  platform::Date getCreationDate() const { return times_.creationDate(); }
  platform::Date getModificationDate() const { return times_.lastModDate(); }
  platform::Date getLastAccessDate() const { return times_.lastAccessDate(); }
  platform::Date getExpiryDate() const { return times_.expiryDate(); }

  Kdb4Times& times() { return times_; }
  const Kdb4Times& times() const { return times_; }
  XmlElement& element() { return element_; }
  const XmlElement& element() const { return element_; }
  void setElement(XmlElement element) { element_ = std::move(element); }
  const std::string& _uuid() const { return uuid_; }
  void set_uuid(std::string uuid) { uuid_ = std::move(uuid); }
  const Text& _comment() const { return comment_; }

  // Clears the parent reference of this group and of everything below it.
  void breakCyclcReference();
  std::string description() const;

 private:
  XmlElement element_;
  Kdb4Group* parent_ = nullptr;
  std::string uuid_;
  uint32_t image_ = 0;
  Text title_;
  Text comment_;
  std::optional<GroupList> subGroups_;
  std::optional<EntryList> entries_;
  Kdb4Times times_;
};

}  // namespace corvane

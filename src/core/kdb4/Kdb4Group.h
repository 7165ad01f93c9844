#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/KdbGroup.h"
#include "core/kdb4/Kdb4Times.h"
#include "platform/xml/XmlElement.h"

namespace corvane {

// A KDBX group: identifier and time stamps, laid over its Group element.
// Adding a child appends the child's element to this group's; removing one
// takes its element out of the document.
class Kdb4Group : public KdbGroup {
 public:
  static constexpr const char* kGroup = "Group";
  static constexpr const char* kEntry = "Entry";
  static constexpr const char* kUUID = "UUID";
  static constexpr const char* kName = "Name";
  static constexpr const char* kIconID = "IconID";

  explicit Kdb4Group(XmlElement element, KdbFormat format = KdbFormat::Kdbx3)
      : KdbGroup(format), element_(std::move(element)) {}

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
  XmlElement& element() { return element_; }
  const XmlElement& element() const { return element_; }
  void setElement(XmlElement element) { element_ = std::move(element); }
  const std::string& _uuid() const { return uuid_; }
  void set_uuid(std::string uuid) { uuid_ = std::move(uuid); }

  std::string description() const;

 protected:
  void didAddSubGroup(KdbGroup& group) override;
  void willRemoveSubGroup(KdbGroup& group) override;
  void didAddEntry(KdbEntry& entry) override;
  void willRemoveEntry(KdbEntry& entry) override;

 private:
  void adopt(XmlElement& child);
  static void release(XmlElement& child);

  XmlElement element_;
  std::string uuid_;
  Kdb4Times times_;
};

}  // namespace corvane

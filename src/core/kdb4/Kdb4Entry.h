#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/KdbEntry.h"
#include "core/kdb4/Kdb4Times.h"
#include "platform/xml/XmlElement.h"

namespace corvane {

// A KDBX entry: identifier and time stamps, laid over its Entry element;
// everything the model does not hold stays in the document. The setters
// change the model only; a save copies it into the document.
class Kdb4Entry : public KdbEntry {
 public:
  static constexpr const char* kTitle = "Title";
  static constexpr const char* kUserName = "UserName";
  static constexpr const char* kPassword = "Password";
  static constexpr const char* kURL = "URL";
  static constexpr const char* kNotes = "Notes";
  static constexpr const char* kString = "String";
  static constexpr const char* kKey = "Key";
  static constexpr const char* kValue = "Value";
  static constexpr const char* kIconID = "IconID";
  static constexpr const char* kProtected = "Protected";
  static constexpr const char* kTrue = "True";

  explicit Kdb4Entry(XmlElement element, KdbFormat format = KdbFormat::Kdbx3)
      : KdbEntry(format), element_(std::move(element)) {}

  platform::Date getCreationDate() const override { return times_.creationDate(); }
  platform::Date getModificationDate() const override { return times_.lastModDate(); }
  platform::Date getLastAccessDate() const override { return times_.lastAccessDate(); }
  std::optional<platform::Date> getExpiryDate() const override { return times_.expiryDate(); }
  void setCreation(platform::Date date) override { times_.setCreation(date); }
  void setLastMod(platform::Date date) override { times_.setLastMod(date); }
  void setLastAccess(platform::Date date) override { times_.setLastAccess(date); }
  void setExpiry(std::optional<platform::Date> date) override { times_.setExpiry(date); }

  std::vector<CustomAttribute> getCustomAttributes() const override;

  Kdb4Times& times() { return times_; }
  const Kdb4Times& times() const { return times_; }
  XmlElement& element() { return element_; }
  const XmlElement& element() const { return element_; }
  void setElement(XmlElement element) { element_ = std::move(element); }
  const std::string& _uuid() const { return uuid_; }
  void set_uuid(std::string uuid) { uuid_ = std::move(uuid); }

  static bool isStandardKey(std::string_view key);
  std::string description() const;

 private:
  XmlElement element_;
  std::string uuid_;
  Kdb4Times times_;
};

}  // namespace corvane

#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/KdbEntry.h"
#include "core/kdb4/Kdb4Times.h"
#include "platform/xml/XmlElement.h"

namespace corvane {

class Kdb4Group;

// A KDBX entry: mirrors the five standard strings, the icon and the time
// stamps of its Entry element; everything else stays in the document. The
// setters change the mirrored values only; a save copies them into the document.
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

  explicit Kdb4Entry(XmlElement element) : element_(std::move(element)) {}

  Text getEntryName() const override { return title_; }
  void setEntryName(Text name) override { title_ = std::move(name); }
  Text getUserName() const override { return username_; }
  void setUserName(Text userName) override { username_ = std::move(userName); }
  Text getPassword() const override { return password_; }
  void setPassword(Text password) override { password_ = std::move(password); }
  Text getURL() const override { return url_; }
  void setURL(Text url) override { url_ = std::move(url); }
  Text getComments() const override { return comment_; }
  void setComments(Text comments) override { comment_ = std::move(comments); }
  uint32_t getImage() const override { return image_; }
  void set_image(uint32_t image) { image_ = image; }

  KdbGroup* getParent() const override;
  void setParent(KdbGroup* parent) override;
  Kdb4Group* parent() const { return parent_; }

  // KDBX entries report no custom attributes; otherStrings() reads them from the document.
  uint32_t getNumberOfCustomAttributes() const override { return 0; }
  Text getCustomAttributeName(uint32_t) const override { return std::nullopt; }
  Text getCustomAttributeValue(uint32_t) const override { return std::nullopt; }

  platform::Date getCreationDate() const override { return times_.creationDate(); }
  platform::Date getModificationDate() const override { return times_.lastModDate(); }
  platform::Date getLastAccessDate() const override { return times_.lastAccessDate(); }
  platform::Date getExpiryDate() const override { return times_.expiryDate(); }
  void setCreation(platform::Date date) override { times_.setCreation(date); }
  void setLastMod(platform::Date date) override { times_.setLastMod(date); }
  void setLastAccess(platform::Date date) override { times_.setLastAccess(date); }
  void setExpiry(std::optional<platform::Date> date) override { times_.setExpiry(date); }

  Kdb4Times& times() { return times_; }
  const Kdb4Times& times() const { return times_; }
  const XmlElement& element() const { return element_; }
  void setElement(XmlElement element) { element_ = std::move(element); }
  const std::string& _uuid() const { return uuid_; }
  void set_uuid(std::string uuid) { uuid_ = std::move(uuid); }

  // The entry's String elements whose key is not one of the five standard
  // ones, as (key, value) in document order, read from the document.
  std::vector<std::pair<std::string, std::string>> otherStrings() const;
  static bool isStandardKey(std::string_view key);

  void breakCyclcReference() { parent_ = nullptr; }
  std::string description() const;

 private:
  XmlElement element_;
  Kdb4Group* parent_ = nullptr;
  std::string uuid_;
  uint32_t image_ = 0;
  Text title_, username_, password_, url_, comment_;
  Kdb4Times times_;
};

}  // namespace corvane

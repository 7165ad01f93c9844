#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/KdbFormat.h"
#include "platform/Date.h"
#include "platform/ProtectedValue.h"
#include "platform/SecretText.h"

namespace corvane {

class KdbGroup;

// One password entry, whatever the file format: the texts both formats share,
// the icon and the parent live here; each format adds its identifier, its
// time-stamp storage and what else its files hold. Texts may be absent or
// empty; both mean "no value". The password is held enciphered.
class KdbEntry {
 public:
  using Text = std::optional<std::string>;
  // An extra named string field (KDBX custom strings).
  struct CustomAttribute {
    std::string name;
    platform::ProtectedValue value;
    bool isProtected = false;
  };

  virtual ~KdbEntry();
  KdbEntry(const KdbEntry&) = delete;
  KdbEntry& operator=(const KdbEntry&) = delete;

  KdbFormat format() const { return format_; }

  const Text& getEntryName() const { return title_; }
  void setEntryName(Text name) { title_ = std::move(name); }
  const Text& getUserName() const { return userName_; }
  void setUserName(Text userName) { userName_ = std::move(userName); }
  // A deciphered copy, for the moment it is shown, copied or written.
  platform::SecretText getPassword() const { return password_.revealText(); }
  void setPassword(const platform::SecretText& password) { password_ = platform::ProtectedValue::seal(password); }
  const platform::ProtectedValue& protectedPassword() const { return password_; }
  void setProtectedPassword(platform::ProtectedValue password) { password_ = std::move(password); }
  const Text& getURL() const { return url_; }
  void setURL(Text url) { url_ = std::move(url); }
  const Text& getComments() const { return comments_; }
  void setComments(Text comments) { comments_ = std::move(comments); }
  uint32_t getImage() const { return image_; }
  void setImage(uint32_t image) { image_ = image; }

  // The holding group (non-owning); null when the entry is in no group.
  KdbGroup* getParent() const { return parent_; }

  // Extra named string fields, in file order; none in KDB 1.x.
  virtual std::vector<CustomAttribute> getCustomAttributes() const { return {}; }

  virtual platform::Date getCreationDate() const = 0;
  virtual platform::Date getModificationDate() const = 0;
  virtual platform::Date getLastAccessDate() const = 0;
  // nullopt: the entry never expires.
  virtual std::optional<platform::Date> getExpiryDate() const = 0;
  virtual void setCreation(platform::Date date) = 0;
  virtual void setLastMod(platform::Date date) = 0;
  virtual void setLastAccess(platform::Date date) = 0;
  // nullopt: the entry never expires.
  virtual void setExpiry(std::optional<platform::Date> date) = 0;

  // Entries a group keeps out of its visible list (KDB 1.x meta streams).
  virtual bool isHidden() const { return false; }

 protected:
  explicit KdbEntry(KdbFormat format) : format_(format) {}

 private:
  friend class KdbGroup;

  KdbGroup* parent_ = nullptr;
  KdbFormat format_;
  uint32_t image_ = 0;
  Text title_, userName_, url_, comments_;
  platform::ProtectedValue password_;
};

}  // namespace corvane

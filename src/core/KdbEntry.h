#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Date.h"

namespace corvane {

class KdbGroup;

// One password entry, whatever the file format. Strings may be absent or
// empty; both mean "no value".
class KdbEntry {
 public:
  using Text = std::optional<std::string>;
  virtual ~KdbEntry() = default;

  virtual Text getEntryName() const = 0;
  virtual void setEntryName(Text name) = 0;
  virtual Text getUserName() const = 0;
  virtual void setUserName(Text userName) = 0;
  virtual Text getPassword() const = 0;
  virtual void setPassword(Text password) = 0;
  virtual Text getURL() const = 0;
  virtual void setURL(Text url) = 0;
  virtual Text getComments() const = 0;
  virtual void setComments(Text comments) = 0;
  virtual uint32_t getImage() const = 0;

  // The holding group (non-owning); null when the entry is in no group.
  virtual KdbGroup* getParent() const = 0;
  virtual void setParent(KdbGroup* parent) = 0;

  virtual uint32_t getNumberOfCustomAttributes() const = 0;
  virtual Text getCustomAttributeName(uint32_t index) const = 0;
  virtual Text getCustomAttributeValue(uint32_t index) const = 0;

  virtual platform::Date getCreationDate() const = 0;
  virtual platform::Date getModificationDate() const = 0;
  virtual platform::Date getLastAccessDate() const = 0;
  virtual platform::Date getExpiryDate() const = 0;
  virtual void setCreation(platform::Date date) = 0;
  virtual void setLastMod(platform::Date date) = 0;
  virtual void setLastAccess(platform::Date date) = 0;
  // An absent date means the entry never expires.
  virtual void setExpiry(std::optional<platform::Date> date) = 0;
};

}  // namespace corvane

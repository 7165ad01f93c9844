#pragma once

#include <optional>
#include <string>

#include "core/kdb4/Kdb4Date.h"
#include "platform/xml/XmlElement.h"

namespace corvane {

// The four time stamps of a KDBX group or entry, as the text the document
// holds (absent when the element is missing). Setters store the full date
// and time in the writer's form.
class Kdb4Times {
 public:
  using Text = std::optional<std::string>;
  static constexpr const char* kTimes = "Times";
  static constexpr const char* kCreationTime = "CreationTime";
  static constexpr const char* kLastModificationTime = "LastModificationTime";
  static constexpr const char* kLastAccessTime = "LastAccessTime";
  static constexpr const char* kExpiryTime = "ExpiryTime";

  // Reads the texts from a Times element (a null element leaves all absent).
  void readFrom(const XmlElement& times);
  // Writes every present text into the matching child of the Times element;
  // absent texts and missing children are left alone.
  void writeTo(const XmlElement& times) const;

  const Text& creation() const { return creation_; }
  const Text& lastMod() const { return lastMod_; }
  const Text& lastAccess() const { return lastAccess_; }
  const Text& expiry() const { return expiry_; }

  // Absent or unreadable text: 1970 for the first three, the distant future for the expiry.
  platform::Date creationDate() const { return dateOf(creation_, platform::Date()); }
  platform::Date lastModDate() const { return dateOf(lastMod_, platform::Date()); }
  platform::Date lastAccessDate() const { return dateOf(lastAccess_, platform::Date()); }
  platform::Date expiryDate() const { return dateOf(expiry_, platform::Date::distantFuture()); }

  void setCreation(platform::Date date) { creation_ = Kdb4Date::format(date); }
  void setLastMod(platform::Date date) { lastMod_ = Kdb4Date::format(date); }
  void setLastAccess(platform::Date date) { lastAccess_ = Kdb4Date::format(date); }
  // An absent date stores the distant future ("never").
  void setExpiry(std::optional<platform::Date> date) {
    expiry_ = Kdb4Date::format(date.value_or(platform::Date::distantFuture()));
  }
  // All four set to the same text (new groups and entries).
  void setAll(const std::string& text) { creation_ = lastMod_ = lastAccess_ = expiry_ = text; }

 private:
  static platform::Date dateOf(const Text& text, platform::Date fallback);

  Text creation_, lastMod_, lastAccess_, expiry_;
};

}  // namespace corvane

#pragma once

#include <optional>
#include <string>
#include <string_view>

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
  static constexpr const char* kExpires = "Expires";

  // Reads the texts from a Times element (a null element leaves all absent).
  void readFrom(const XmlElement& times);
  // Writes every present text into the matching child of the Times element;
  // absent texts and missing children are left alone, except the expiry flag,
  // which is added when an expiry was set on an element without one.
  void writeTo(const XmlElement& times) const;

  const Text& creation() const { return creation_; }
  const Text& lastMod() const { return lastMod_; }
  const Text& lastAccess() const { return lastAccess_; }
  const Text& expiry() const { return expiry_; }

  // Absent or unreadable text: 1970 for the first three, the distant future for the expiry.
  platform::Date creationDate() const { return dateOf(creation_, platform::Date()); }
  platform::Date lastModDate() const { return dateOf(lastMod_, platform::Date()); }
  platform::Date lastAccessDate() const { return dateOf(lastAccess_, platform::Date()); }
  // nullopt unless the expiry flag is set ("Times/Expires" True).
  std::optional<platform::Date> expiryDate() const {
    if (!expires_.value_or(false)) return std::nullopt;
    return dateOf(expiry_, platform::Date::distantFuture());
  }
  const std::optional<bool>& expires() const { return expires_; }

  void setCreation(platform::Date date) { creation_ = Kdb4Date::format(date); }
  void setLastMod(platform::Date date) { lastMod_ = Kdb4Date::format(date); }
  void setLastAccess(platform::Date date) { lastAccess_ = Kdb4Date::format(date); }
  // A date sets the expiry flag and time; nullopt clears the flag and leaves the time.
  void setExpiry(std::optional<platform::Date> date) {
    if (date) expiry_ = Kdb4Date::format(*date);
    expires_ = date.has_value();
  }
  // All four set to the same text, not expiring (new groups and entries).
  void setAll(const std::string& text) {
    creation_ = lastMod_ = lastAccess_ = expiry_ = text;
    expires_ = false;
  }
  // KDBX 4: every text in the ISO form (a date set through the model) is
  // rewritten in the binary form; texts already binary stay as they are.
  void useBinaryForm();
  // "True" in any letter case, or "1".
  static bool isTrue(std::string_view text);

 private:
  static platform::Date dateOf(const Text& text, platform::Date fallback);

  Text creation_, lastMod_, lastAccess_, expiry_;
  std::optional<bool> expires_;
};

}  // namespace corvane

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/kdb4/Kdb4Date.h"
#include "core/kdb4/Kdb4Layout.h"

namespace corvane {

// The time stamps of a KDBX group or entry: the four times as the text the
// file holds (absent when the element is missing), the expiry flag, and the
// rest of the Times element. Setters store the full date and time in the
// writer's form.
class Kdb4Times {
 public:
  using Text = std::optional<std::string>;
  static constexpr const char* kTimes = "Times";
  static constexpr const char* kCreationTime = "CreationTime";
  static constexpr const char* kLastModificationTime = "LastModificationTime";
  static constexpr const char* kLastAccessTime = "LastAccessTime";
  static constexpr const char* kExpiryTime = "ExpiryTime";
  static constexpr const char* kExpires = "Expires";

  const Text& creation() const { return creation_; }
  const Text& lastMod() const { return lastMod_; }
  const Text& lastAccess() const { return lastAccess_; }
  const Text& expiry() const { return expiry_; }
  const std::optional<bool>& expires() const { return expires_; }

  // Absent or unreadable text: 1970 for the first three.
  platform::Date creationDate() const { return dateOf(creation_, platform::Date()); }
  platform::Date lastModDate() const { return dateOf(lastMod_, platform::Date()); }
  platform::Date lastAccessDate() const { return dateOf(lastAccess_, platform::Date()); }
  // nullopt unless the expiry flag is set ("Expires" True).
  std::optional<platform::Date> expiryDate() const {
    if (!expires_.value_or(false)) return std::nullopt;
    return dateOf(expiry_, platform::Date::distantFuture());
  }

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

  // Reading: the parser hands over the children's texts and the rest.
  void setText(char mark, std::string text);
  void setExpiresText(std::string_view text) { expires_ = isTrue(text); expiresText_ = std::string(text); }
  Kdb4Layout& layout() { return layout_; }
  const Kdb4Layout& layout() const { return layout_; }
  // Whether the element was in the file (a new one is written for new items).
  bool present() const { return present_; }
  void setPresent() { present_ = true; }

  const std::string& expiresText() const { return expiresText_; }

  // "True" in any letter case, or "1".
  static bool isTrue(std::string_view text);

 private:
  static platform::Date dateOf(const Text& text, platform::Date fallback);

  Text creation_, lastMod_, lastAccess_, expiry_;
  std::optional<bool> expires_;
  std::string expiresText_;
  Kdb4Layout layout_;
  bool present_ = false;
};

}  // namespace corvane

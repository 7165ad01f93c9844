#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/KdbEntry.h"
#include "core/kdb4/Kdb4Layout.h"
#include "core/kdb4/Kdb4Times.h"

namespace corvane {

// A KDBX entry: identifier, time stamps, every String field, the history,
// and what else its element holds (kept as text for the next save). The
// five standard strings' values live in the shared entry fields; every
// value of a String field is held enciphered.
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

  // One String element of the file, in order.
  struct StringField {
    std::string key;
    // The standard field it holds (index into kStandardKeys), or -1 for a custom one.
    int standard = -1;
    platform::ProtectedValue value;  // custom fields only
    bool isProtected = false;
    bool hasValue = true;            // false: the element had no Value
    std::string valueAttributes;     // other attributes of Value, as XML
  };
  static constexpr const char* kStandardKeys[5] = {kTitle, kUserName, kPassword, kURL, kNotes};

  explicit Kdb4Entry(KdbFormat format = KdbFormat::Kdbx3) : KdbEntry(format) {}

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
  const std::string& _uuid() const { return uuid_; }
  void set_uuid(std::string uuid) { uuid_ = std::move(uuid); }
  const std::vector<StringField>& strings() const { return strings_; }
  std::vector<StringField>& strings() { return strings_; }
  // The value a String field has now (a standard one's from the shared fields).
  platform::SecretText stringValue(const StringField& field) const;
  const std::vector<std::unique_ptr<Kdb4Entry>>& history() const { return history_; }
  void addHistory(std::unique_ptr<Kdb4Entry> entry) { history_.push_back(std::move(entry)); }
  Kdb4Layout& layout() { return layout_; }
  const Kdb4Layout& layout() const { return layout_; }

  // The index of a standard key in kStandardKeys, or -1.
  static int standardIndex(std::string_view key);
  static bool isStandardKey(std::string_view key) { return standardIndex(key) >= 0; }
  std::string description() const;

 private:
  std::string uuid_;
  Kdb4Times times_;
  std::vector<StringField> strings_;
  std::vector<std::unique_ptr<Kdb4Entry>> history_;
  Kdb4Layout layout_;
};

}  // namespace corvane

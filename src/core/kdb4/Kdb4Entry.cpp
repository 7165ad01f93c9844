/*
 * Answers lookups on a KDBX entry: which standard slot a String key fills, which Strings are
 * custom, and what value a String has now. Standard values come from the shared entry fields and
 * custom ones from their sealed copy.
 */
#include "core/kdb4/Kdb4Entry.h"

namespace corvane {

// A linear, case-sensitive scan of kStandardKeys: "URL" gives 3, while "url" gives -1.
int Kdb4Entry::standardIndex(std::string_view key) {
  for (int i = 0; i < 5; ++i) {
    if (key == kStandardKeys[i]) return i;
  }
  return -1;
}

std::vector<KdbEntry::CustomAttribute> Kdb4Entry::getCustomAttributes() const {
  std::vector<CustomAttribute> custom;
  for (const auto& field : strings_) {
    if (field.standard < 0) custom.push_back({field.key, field.value, field.isProtected});
  }
  return custom;
}

platform::SecretText Kdb4Entry::stringValue(const StringField& field) const {
  auto text = [](const Text& t) { return platform::SecretText(t ? std::string_view(*t) : std::string_view()); };
  // Case 2, the password, is returned still sealed. The other standard fields are copied from the
  // shared fields, and an absent one becomes empty.
  switch (field.standard) {
    case 0: return text(getEntryName());
    case 1: return text(getUserName());
    case 2: return getPassword();
    case 3: return text(getURL());
    case 4: return text(getComments());
    default: return field.value.revealText();
  }
}

// Never shows the password.
std::string Kdb4Entry::description() const {
  auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
  return "[UUID:" + uuid_ + " title:" + text(getEntryName()) + " \nusername:" + text(getUserName()) +
         " \nurl:" + text(getURL()) + " \ncomment:" + text(getComments()) + "]";
}

}  // namespace corvane

#include "core/kdb4/Kdb4Entry.h"

namespace corvane {

bool Kdb4Entry::isStandardKey(std::string_view key) {
  return key == kTitle || key == kUserName || key == kPassword || key == kURL || key == kNotes;
}

std::vector<KdbEntry::CustomAttribute> Kdb4Entry::getCustomAttributes() const {
  std::vector<CustomAttribute> strings;
  for (XmlElement s = element_.firstChildElement(); s; s = s.nextSiblingElement()) {
    if (!s.hasName(kString)) continue;
    std::string key = s.elementForName(kKey).stringValue();
    if (isStandardKey(key)) continue;
    XmlElement value = s.elementForName(kValue);
    strings.push_back({std::move(key), platform::ProtectedValue::seal(value.stringValue()),
                       value.hasAttributeValue(kProtected, kTrue)});
  }
  return strings;
}

// Never shows the password.
std::string Kdb4Entry::description() const {
  auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
  return "[UUID:" + uuid_ + " title:" + text(getEntryName()) + " \nusername:" + text(getUserName()) +
         " \nurl:" + text(getURL()) + " \ncomment:" + text(getComments()) + "]";
}

}  // namespace corvane

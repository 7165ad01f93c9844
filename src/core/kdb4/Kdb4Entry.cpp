#include "core/kdb4/Kdb4Entry.h"

#include "core/kdb4/Kdb4Group.h"

namespace corvane {

KdbGroup* Kdb4Entry::getParent() const { return parent_; }

void Kdb4Entry::setParent(KdbGroup* parent) { parent_ = static_cast<Kdb4Group*>(parent); }

bool Kdb4Entry::isStandardKey(std::string_view key) {
  return key == kTitle || key == kUserName || key == kPassword || key == kURL || key == kNotes;
}

std::vector<std::pair<std::string, std::string>> Kdb4Entry::otherStrings() const {
  std::vector<std::pair<std::string, std::string>> strings;
  for (XmlElement s = element_.firstChildElement(); s; s = s.nextSiblingElement()) {
    if (!s.hasName(kString)) continue;
    std::string key = s.elementForName(kKey).stringValue();
    if (isStandardKey(key)) continue;
    strings.emplace_back(std::move(key), s.elementForName(kValue).stringValue());
  }
  return strings;
}

std::string Kdb4Entry::description() const {
  auto text = [](const Text& t) { return t ? *t : std::string("(null)"); };
  return "[UUID:" + uuid_ + " title:" + text(title_) + " \nusername:" + text(username_) +
         " \npassword:" + text(password_) + " \nurl:" + text(url_) + " \ncomment:" + text(comment_) + "]";
}

}  // namespace corvane

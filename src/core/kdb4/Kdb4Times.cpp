#include "core/kdb4/Kdb4Times.h"

namespace corvane {
namespace {

std::optional<std::string> textOf(const XmlElement& parent, const char* name) {
  XmlElement child = parent.elementForName(name);
  if (!child) return std::nullopt;
  return child.stringValue();
}

void store(const XmlElement& parent, const char* name, const std::optional<std::string>& text) {
  if (!text) return;
  XmlElement child = parent.elementForName(name);
  // Unchanged text stays byte for byte as the file had it.
  if (child && child.stringValue() != *text) child.setStringValue(*text);
}

}  // namespace

void Kdb4Times::readFrom(const XmlElement& times) {
  creation_ = textOf(times, kCreationTime);
  lastMod_ = textOf(times, kLastModificationTime);
  lastAccess_ = textOf(times, kLastAccessTime);
  expiry_ = textOf(times, kExpiryTime);
  expires_.reset();
  if (auto flag = textOf(times, kExpires)) expires_ = isTrue(*flag);
}

void Kdb4Times::useBinaryForm() {
  for (Text* text : {&creation_, &lastMod_, &lastAccess_, &expiry_}) {
    if (!*text || Kdb4Date::isBinary(**text)) continue;
    if (auto date = Kdb4Date::parse(**text)) *text = Kdb4Date::formatBinary(*date);
  }
}

bool Kdb4Times::isTrue(std::string_view text) {
  if (text == "1") return true;
  if (text.size() != 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    if ((text[i] | 0x20) != "true"[i]) return false;
  }
  return true;
}

void Kdb4Times::writeTo(const XmlElement& times) const {
  if (!times) return;
  store(times, kCreationTime, creation_);
  store(times, kLastModificationTime, lastMod_);
  store(times, kLastAccessTime, lastAccess_);
  store(times, kExpiryTime, expiry_);
  if (!expires_) return;
  XmlElement flag = times.elementForName(kExpires);
  if (flag) {
    // The file's own spelling stays when the meaning is unchanged.
    if (isTrue(flag.stringValue()) != *expires_) flag.ref().setStringValue(*expires_ ? "True" : "False");
  } else if (*expires_) {
    XmlElement added = XmlNode::elementWithName(kExpires, "True");
    XmlElement expiry = times.elementForName(kExpiryTime);
    XmlElement parent = times.ref();
    if (expiry) {
      parent.insertChildAfter(added, expiry);
    } else {
      parent.addChild(added);
    }
  }
}

platform::Date Kdb4Times::dateOf(const Text& text, platform::Date fallback) {
  if (!text) return fallback;
  return Kdb4Date::parse(*text).value_or(fallback);
}

}  // namespace corvane

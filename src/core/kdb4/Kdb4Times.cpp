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
}

void Kdb4Times::writeTo(const XmlElement& times) const {
  if (!times) return;
  store(times, kCreationTime, creation_);
  store(times, kLastModificationTime, lastMod_);
  store(times, kLastAccessTime, lastAccess_);
  store(times, kExpiryTime, expiry_);
}

platform::Date Kdb4Times::dateOf(const Text& text, platform::Date fallback) {
  if (!text) return fallback;
  return Kdb4Date::parse(*text).value_or(fallback);
}

}  // namespace corvane

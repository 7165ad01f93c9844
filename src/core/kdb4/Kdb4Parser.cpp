#include "core/kdb4/Kdb4Parser.h"

#include <charconv>
#include <vector>

#include "platform/Base64.h"
#include "core/InputDataSource.h"
#include "core/KdbFailures.h"
#include "core/Utils.h"

namespace corvane {
namespace {

// Decimal text as an icon index; 0 when absent or not a number.
uint32_t iconOf(const XmlElement& parent) {
  XmlElement icon = parent.elementForName(Kdb4Group::kIconID);
  if (!icon) return 0;
  std::string text = icon.stringValue();
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r')) ++begin;
  if (begin < end && *begin == '+') ++begin;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr == begin) return 0;
  return static_cast<uint32_t>(value);
}

std::optional<std::string> textOf(const XmlElement& parent, std::string_view name) {
  XmlElement child = parent.elementForName(name);
  if (!child) return std::nullopt;
  return child.stringValue();
}

}  // namespace

std::unique_ptr<Kdb4Tree> Kdb4Parser::parse(InputDataSource& source) {
  auto document = XmlDocument::initWithReadIO([&source](char* buffer, size_t length) -> size_t {
    return source.readBytes(buffer, static_cast<uint32_t>(length));
  });
  if (!document) throw KdbFailure(FailureCode::ParseError, failure::kFailedToParseDatabase);

  XmlElement root = document->rootElement();
  decodeProtected(root);
  XmlElement groupElement = root.elementForName(Kdb4Tree::kRoot).elementForName(Kdb4Group::kGroup);
  if (!groupElement) throw KdbFailure(FailureCode::ParseError, failure::kFailedToParseDatabase);

  auto tree = std::make_unique<Kdb4Tree>(std::move(document), format_);
  tree->setRoot(parseGroup(std::move(groupElement)));
  return tree;
}

void Kdb4Parser::decodeProtected(const XmlElement& element) {
  if (element.hasAttributeValue(Kdb4Entry::kProtected, Kdb4Entry::kTrue)) decipher(element);
  for (XmlElement child = element.firstChildElement(); child; child = child.nextSiblingElement()) {
    decodeProtected(child);
  }
}

void Kdb4Parser::decipher(const XmlElement& element) {
  std::string text = element.stringValue();
  std::vector<uint8_t> bytes = Base64::decode(text);
  randomStream_.xor_(bytes);
  std::string_view plain(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A value that is not UTF-8 (or would cut a C string short) cannot be shown or kept: it becomes empty.
  if (!Utils::isValidUtf8(plain) || plain.find('\0') != std::string_view::npos) plain = {};
  element.ref().setStringValue(plain);
}

std::unique_ptr<Kdb4Group> Kdb4Parser::parseGroup(XmlElement element) {
  auto group = std::make_unique<Kdb4Group>(element.ref(), format_);
  group->setImage(iconOf(element));
  group->setGroupName(textOf(element, Kdb4Group::kName));
  if (auto uuid = textOf(element, Kdb4Group::kUUID)) group->set_uuid(std::move(*uuid));
  group->times().readFrom(element.elementForName(Kdb4Times::kTimes));

  for (XmlElement child = element.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (child.hasName(Kdb4Group::kEntry)) group->addEntry(parseEntry(child.ref()));
  }
  for (XmlElement child = element.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (child.hasName(Kdb4Group::kGroup)) group->addSubGroup(parseGroup(child.ref()));
  }
  return group;
}

std::unique_ptr<Kdb4Entry> Kdb4Parser::parseEntry(XmlElement element) {
  auto entry = std::make_unique<Kdb4Entry>(element.ref(), format_);
  entry->setImage(iconOf(element));
  entry->times().readFrom(element.elementForName(Kdb4Times::kTimes));
  for (XmlElement child = element.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (!child.hasName(Kdb4Entry::kString)) continue;
    XmlElement key = child.elementForName(Kdb4Entry::kKey);
    if (!key) continue;
    std::string name = key.stringValue();
    if (!Kdb4Entry::isStandardKey(name)) continue;
    std::optional<std::string> value = textOf(child, Kdb4Entry::kValue);
    if (name == Kdb4Entry::kTitle) {
      entry->setEntryName(std::move(value));
    } else if (name == Kdb4Entry::kUserName) {
      entry->setUserName(std::move(value));
    } else if (name == Kdb4Entry::kPassword) {
      entry->setProtectedPassword(platform::ProtectedValue::seal(value.value_or("")));
    } else if (name == Kdb4Entry::kURL) {
      entry->setURL(std::move(value));
    } else {
      entry->setComments(std::move(value));
    }
  }
  return entry;
}

}  // namespace corvane

#include "core/kdb4/Kdb4Persist.h"

#include <array>

#include "platform/Base64.h"

namespace corvane {
namespace {

constexpr const char* kBinary = "Binary";
constexpr const char* kAutoType = "AutoType";
constexpr const char* kHistory = "History";
constexpr const char* kHeaderHash = "HeaderHash";

// Sets the element's text unless it already holds exactly that (unchanged
// values stay as the file had them).
void setText(const XmlElement& element, const std::optional<std::string>& text) {
  if (!element) return;
  std::string current = element.stringValue();
  if (text ? current == *text : current.empty()) return;
  element.ref().setStringValue(text);
}

std::string iconText(uint32_t image) { return std::to_string(static_cast<int32_t>(image)); }

// Puts the plain values back even when serialising or writing fails.
class RestorePlainValues {
 public:
  explicit RestorePlainValues(std::vector<std::pair<XmlElement, std::string>>& replaced) : replaced_(replaced) {}
  ~RestorePlainValues() {
    for (auto& [element, plain] : replaced_) element.setStringValue(std::string_view(plain));
  }
  RestorePlainValues(const RestorePlainValues&) = delete;
  RestorePlainValues& operator=(const RestorePlainValues&) = delete;

 private:
  std::vector<std::pair<XmlElement, std::string>>& replaced_;
};

// Where a String element the entry lacks goes: after its last String, else
// before its attachments, auto-type settings or history, else at the end.
void insertString(XmlElement& entry, XmlElement string) {
  XmlElement lastString, firstTrailing;
  for (XmlElement child = entry.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (child.hasName(Kdb4Entry::kString)) lastString = child.ref();
    if (!firstTrailing && (child.hasName(kBinary) || child.hasName(kAutoType) || child.hasName(kHistory))) {
      firstTrailing = child.ref();
    }
  }
  if (lastString) {
    entry.insertChildAfter(string, lastString);
  } else if (firstTrailing) {
    entry.insertChildBefore(string, firstTrailing);
  } else {
    entry.addChild(string);
  }
}

}  // namespace

void Kdb4Persist::persist() {
  updateGroup(*tree_.root());
  if (headerHash_) {
    XmlElement meta = tree_.document().rootElement().elementForName(Kdb4Tree::kMeta);
    setText(meta.elementForName(kHeaderHash), *headerHash_);
  }
  Replaced replaced;
  RestorePlainValues restore(replaced);
  encodeProtected(tree_.document().rootElement(), replaced);
  std::string xml = tree_.document().XMLData();
  outputStream_.write(xml.data(), static_cast<uint32_t>(xml.size()));
}

void Kdb4Persist::updateGroup(Kdb4Group& group) {
  XmlElement& element = group.element();
  XmlElement name = element.elementForName(Kdb4Group::kName);
  if (name) {
    setText(name, group.getGroupName());
  } else if (auto text = group.getGroupName(); text && !text->empty()) {
    // A name given to a group whose element has none would otherwise be lost.
    XmlElement added = XmlNode::elementWithName(Kdb4Group::kName, *text);
    XmlElement uuid = element.elementForName(Kdb4Group::kUUID);
    if (uuid) {
      element.insertChildAfter(added, uuid);
    } else if (XmlElement first = element.firstChildElement()) {
      element.insertChildBefore(added, first);
    } else {
      element.addChild(added);
    }
  }
  setText(element.elementForName(Kdb4Group::kIconID), iconText(group.getImage()));
  group.times().writeTo(element.elementForName(Kdb4Times::kTimes));

  for (const auto& entry : group.getEntries()) updateEntry(static_cast<Kdb4Entry&>(*entry));
  for (const auto& child : group.getSubGroups()) updateGroup(static_cast<Kdb4Group&>(*child));
}

void Kdb4Persist::updateEntry(Kdb4Entry& entry) {
  XmlElement element = entry.element().ref();
  setText(element.elementForName(Kdb4Entry::kIconID), iconText(entry.getImage()));
  entry.times().writeTo(element.elementForName(Kdb4Times::kTimes));

  struct Standard {
    const char* key;
    std::optional<std::string> value;
    bool isProtected;
    bool seen = false;
  };
  std::array<Standard, 5> standard = {{
      {Kdb4Entry::kTitle, entry.getEntryName(), false},
      {Kdb4Entry::kUserName, entry.getUserName(), false},
      {Kdb4Entry::kPassword, std::string(entry.getPassword().view()), true},
      {Kdb4Entry::kURL, entry.getURL(), false},
      {Kdb4Entry::kNotes, entry.getComments(), false},
  }};
  for (XmlElement child = element.firstChildElement(); child; child = child.nextSiblingElement()) {
    if (!child.hasName(Kdb4Entry::kString)) continue;
    std::string key = child.elementForName(Kdb4Entry::kKey).stringValue();
    for (auto& s : standard) {
      if (key != s.key) continue;
      s.seen = true;
      setText(child.elementForName(Kdb4Entry::kValue), s.value);
    }
  }
  // A value edited on an entry whose document lacks the String element would
  // otherwise be dropped from the saved file.
  for (auto& s : standard) {
    if (s.seen || !s.value || s.value->empty()) continue;
    insertString(element, Kdb4Tree::createStringElement(s.key, *s.value, s.isProtected));
  }
}

void Kdb4Persist::encodeProtected(const XmlElement& element, Replaced& replaced) {
  if (element.hasAttributeValue(Kdb4Entry::kProtected, Kdb4Entry::kTrue)) {
    std::string plain = element.stringValue();
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    randomStream_.xor_(bytes);
    std::vector<uint8_t> encoded = Base64::encode(bytes);
    element.ref().setStringValue(std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
    replaced.emplace_back(element.ref(), std::move(plain));
  }
  for (XmlElement child = element.firstChildElement(); child; child = child.nextSiblingElement()) {
    encodeProtected(child, replaced);
  }
}

}  // namespace corvane

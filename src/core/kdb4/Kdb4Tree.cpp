#include "core/kdb4/Kdb4Tree.h"

#include "platform/UUID.h"
#include "platform/Date.h"

namespace corvane {
namespace {

void add(XmlElement& parent, std::string_view name, std::string_view text) {
  XmlElement child = XmlNode::elementWithName(name, text);
  parent.addChild(child);
}

void addEmpty(XmlElement& parent, std::string_view name) {
  XmlElement child = XmlNode::elementWithName(name);
  parent.addChild(child);
}

void addElement(XmlElement& parent, XmlElement child) { parent.addChild(child); }

constexpr const char* kAutoType = "AutoType";
constexpr const char* kAssociation = "Association";
constexpr const char* kWindow = "Window";
constexpr const char* kDefaultWindow = "Target Window";
constexpr const char* kKeystrokeSequence = "KeystrokeSequence";
constexpr const char* kDefaultSequence = "{USERNAME}{TAB}{PASSWORD}{TAB}{ENTER}";

}  // namespace

Kdb4Tree::Kdb4Tree(std::unique_ptr<XmlDocument> document, KdbFormat format)
    : document_(std::move(document)), format_(format) {}

Kdb4Tree::~Kdb4Tree() { root_.reset(); }

std::optional<std::string> Kdb4Tree::getMetaInfo(const std::string& name) const {
  if (auto it = meta_.find(name); it != meta_.end()) return it->second;
  XmlElement meta = document_->rootElement().elementForName(kMeta);
  XmlElement value = meta.elementForName(name);
  if (!value) return std::nullopt;
  return meta_[name] = value.stringValue();
}

bool Kdb4Tree::isRecycleBin(const KdbGroup* group) const {
  auto* g = dynamic_cast<const Kdb4Group*>(group);
  if (g == nullptr) return false;
  auto bin = getMetaInfo(kRecycleBinUUID);
  return bin && !g->_uuid().empty() && *bin == g->_uuid();
}

XmlElement Kdb4Tree::createStringElement(std::string_view key, std::string_view value, bool isProtected) {
  XmlElement string = XmlNode::elementWithName(Kdb4Entry::kString);
  add(string, Kdb4Entry::kKey, key);
  XmlElement valueElement = XmlNode::elementWithName(Kdb4Entry::kValue, value);
  if (isProtected) {
    XmlNode attribute = XmlNode::attributeWithName(Kdb4Entry::kProtected, Kdb4Entry::kTrue);
    valueElement.addAttribute(attribute);
  }
  string.addChild(valueElement);
  return string;
}

XmlElement Kdb4Tree::createAutoTypeElement() {
  XmlElement autoType = XmlNode::elementWithName(kAutoType);
  XmlElement association = XmlNode::elementWithName(kAssociation);
  add(association, kWindow, kDefaultWindow);
  add(association, kKeystrokeSequence, kDefaultSequence);
  autoType.addChild(association);
  return autoType;
}

XmlElement Kdb4Tree::createTimesElement() {
  std::string now = Kdb4Date::format(platform::Date::now());
  XmlElement times = XmlNode::elementWithName(Kdb4Times::kTimes);
  add(times, Kdb4Times::kLastModificationTime, now);
  add(times, Kdb4Times::kCreationTime, now);
  add(times, Kdb4Times::kLastAccessTime, now);
  add(times, Kdb4Times::kExpiryTime, now);
  add(times, "Expires", "False");
  add(times, "UsageCount", "0");
  add(times, "LocationChanged", now);
  return times;
}

std::unique_ptr<KdbGroup> Kdb4Tree::createGroup(KdbGroup&) { return newGroup(); }
std::unique_ptr<KdbEntry> Kdb4Tree::createEntry(KdbGroup&) { return newEntry(); }

std::unique_ptr<Kdb4Group> Kdb4Tree::newGroup() const {
  XmlElement element = XmlNode::elementWithName(Kdb4Group::kGroup);
  std::string uuid = UUID::GetNewUUIDBase64();
  add(element, Kdb4Group::kUUID, uuid);
  addEmpty(element, Kdb4Group::kName);
  addEmpty(element, "Notes");
  add(element, Kdb4Group::kIconID, "0");
  XmlElement times = createTimesElement();
  std::string stamp = times.firstChildElement().stringValue();
  element.addChild(times);
  add(element, "IsExpanded", "True");
  addEmpty(element, "DefaultAutoTypeSequence");
  add(element, "EnableAutoType", "null");
  add(element, "EnableSearching", "null");

  auto group = std::make_unique<Kdb4Group>(std::move(element), format_);
  group->set_uuid(uuid);
  // The model starts with the times the element holds.
  group->times().setAll(stamp);
  return group;
}

std::unique_ptr<Kdb4Entry> Kdb4Tree::newEntry() const {
  XmlElement element = XmlNode::elementWithName(Kdb4Group::kEntry);
  std::string uuid = UUID::GetNewUUIDBase64();
  add(element, Kdb4Group::kUUID, uuid);
  add(element, Kdb4Entry::kIconID, "0");
  addEmpty(element, "ForegroundColor");
  addEmpty(element, "BackgroundColor");
  addEmpty(element, "OverrideURL");
  addEmpty(element, "Tags");
  XmlElement times = createTimesElement();
  std::string stamp = times.firstChildElement().stringValue();
  element.addChild(times);
  for (const char* key : {Kdb4Entry::kNotes, Kdb4Entry::kPassword, Kdb4Entry::kTitle, Kdb4Entry::kURL,
                          Kdb4Entry::kUserName}) {
    addElement(element, createStringElement(key, "", false));
  }
  addElement(element, createAutoTypeElement());
  addEmpty(element, "History");

  auto entry = std::make_unique<Kdb4Entry>(std::move(element), format_);
  entry->set_uuid(uuid);
  entry->times().setAll(stamp);
  return entry;
}

namespace {

void useBinaryTimes(Kdb4Group& group) {
  group.times().useBinaryForm();
  for (const auto& entry : group.getEntries()) static_cast<Kdb4Entry&>(*entry).times().useBinaryForm();
  for (const auto& child : group.getSubGroups()) useBinaryTimes(static_cast<Kdb4Group&>(*child));
}

}  // namespace

void Kdb4Tree::useBinaryTimes() {
  if (root_) corvane::useBinaryTimes(*root_);
}

}  // namespace corvane

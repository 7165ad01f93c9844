/*
 * Holds a KDBX document with its group tree, answers Meta lookups, and builds new groups and
 * entries. A new item gets a fresh UUID, current time stamps and a layout shaped like a complete
 * element: marks where the writer inserts model values, kept XML for the rest. A saved new item
 * therefore looks like one read from a file. Switching to binary times walks the group tree
 * recursively.
 */
#include "core/kdb4/Kdb4Tree.h"

#include "platform/Date.h"
#include "platform/UUID.h"

namespace corvane {
namespace {

// Added as raw layout text to each new entry, so it is saved unchanged.
constexpr const char* kDefaultAutoType =
    "<AutoType><Association><Window>Target Window</Window>"
    "<KeystrokeSequence>{USERNAME}{TAB}{PASSWORD}{TAB}{ENTER}</KeystrokeSequence></Association></AutoType>";

// Times of a new item: all four stamps now, not expiring, used never.
void stampNow(Kdb4Times& times, const std::string& now) {
  times.setAll(now);
  times.setPresent();
  Kdb4Layout& layout = times.layout();
  // The order of these marks is the order writeTimes writes the children in.
  for (char mark : {Kdb4Layout::kLastMod, Kdb4Layout::kCreation, Kdb4Layout::kLastAccess, Kdb4Layout::kExpiry,
                    Kdb4Layout::kExpires}) {
    layout.appendMark(mark);
  }
  // Kept as XML; LocationChanged gets the same time as the four stamps.
  layout.appendRaw("<UsageCount>0</UsageCount><LocationChanged>" + now + "</LocationChanged>");
}

}  // namespace

Kdb4Tree::Kdb4Tree(Kdb4Node document, KdbFormat format) : document_(std::move(document)), format_(format) {}

Kdb4Tree::~Kdb4Tree() = default;

std::optional<std::string> Kdb4Tree::getMetaInfo(const std::string& name) const {
  const Kdb4Node* meta = this->meta();
  const Kdb4Node* value = meta ? meta->child(name) : nullptr;
  if (!value) return std::nullopt;
  // Protected Meta values are revealed as text; a missing Meta or child gives nullopt.
  if (value->secret) return std::string(value->secret->revealText().view());
  return value->text;
}

bool Kdb4Tree::isRecycleBin(const KdbGroup* group) const {
  if (group == nullptr || group->format() == KdbFormat::Kdb1) return false;
  const auto& uuid = static_cast<const Kdb4Group*>(group)->_uuid();
  const Kdb4Node* meta = this->meta();
  const Kdb4Node* bin = meta ? meta->child(kRecycleBinUUID) : nullptr;
  // An empty UUID never matches, so an empty RecycleBinUUID marks no group.
  return bin && !uuid.empty() && bin->text == uuid;
}

// The parent argument is ignored.
std::unique_ptr<KdbGroup> Kdb4Tree::createGroup(KdbGroup&) { return newGroup(); }
std::unique_ptr<KdbEntry> Kdb4Tree::createEntry(KdbGroup&) { return newEntry(); }

std::unique_ptr<Kdb4Group> Kdb4Tree::newGroup() const {
  auto group = std::make_unique<Kdb4Group>(format_);
  group->set_uuid(UUID::GetNewUUIDBase64());
  // An empty rather than absent name, so the name mark writes an empty Name element.
  group->setGroupName(std::string());
  stampNow(group->times(), Kdb4Date::format(platform::Date::now()));
  Kdb4Layout& layout = group->layout();
  layout.appendMark(Kdb4Layout::kGroupUUID);
  layout.appendMark(Kdb4Layout::kGroupName);
  layout.appendRaw("<Notes></Notes>");
  layout.appendMark(Kdb4Layout::kGroupIcon);
  layout.appendMark(Kdb4Layout::kGroupTimes);
  layout.appendRaw(
      "<IsExpanded>True</IsExpanded><DefaultAutoTypeSequence></DefaultAutoTypeSequence>"
      "<EnableAutoType>null</EnableAutoType><EnableSearching>null</EnableSearching>");
  // Entries and subgroups are written at this final mark.
  layout.appendMark(Kdb4Layout::kGroupChildren);
  return group;
}

std::unique_ptr<Kdb4Entry> Kdb4Tree::newEntry() const {
  auto entry = std::make_unique<Kdb4Entry>(format_);
  entry->set_uuid(UUID::GetNewUUIDBase64());
  stampNow(entry->times(), Kdb4Date::format(platform::Date::now()));
  // All five standard fields are present, so writeEntry has no String to add for a new entry.
  for (const char* key : {Kdb4Entry::kNotes, Kdb4Entry::kPassword, Kdb4Entry::kTitle, Kdb4Entry::kURL,
                          Kdb4Entry::kUserName}) {
    Kdb4Entry::StringField field;
    field.key = key;
    field.standard = Kdb4Entry::standardIndex(key);
    // Passwords protected as desktop programs write them.
    field.isProtected = field.standard == 2;
    entry->strings().push_back(std::move(field));
  }
  entry->setEntryName(std::string());
  entry->setUserName(std::string());
  entry->setURL(std::string());
  entry->setComments(std::string());
  Kdb4Layout& layout = entry->layout();
  layout.appendMark(Kdb4Layout::kEntryUUID);
  layout.appendMark(Kdb4Layout::kEntryIcon);
  layout.appendRaw("<ForegroundColor></ForegroundColor><BackgroundColor></BackgroundColor>"
                   "<OverrideURL></OverrideURL><Tags></Tags>");
  layout.appendMark(Kdb4Layout::kEntryTimes);
  // One String mark per field pushed above, so each mark writes one field, in order.
  for (int i = 0; i < 5; ++i) layout.appendMark(Kdb4Layout::kEntryString);
  layout.appendRaw(kDefaultAutoType);
  // History comes last, after the auto-type settings.
  layout.appendMark(Kdb4Layout::kEntryHistory);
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
  // A tree without a root group is left as it is.
  if (root_) corvane::useBinaryTimes(*root_);
}

}  // namespace corvane

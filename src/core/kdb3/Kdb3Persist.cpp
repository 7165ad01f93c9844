/*
 * Writes a KDB 1.x body as type-size-value records, and every byte goes both to the output stream
 * and into the SHA-256 that becomes the header's content hash. persist fixes the order: groups,
 * renumbered as they are written, then each group's entries, then entries in no group, then hidden
 * meta-stream entries. Each pass uses the same pre-order walk, so every group has its new
 * identifier before any entry names it. Each record is a run of fields closed by an 0xFFFF field
 * of size zero.
 */
#include "core/kdb3/Kdb3Persist.h"

#include <array>
#include <set>

#include "core/kdb3/Stack.h"
#include "core/stream/ByteOrder.h"

namespace corvane {
namespace {

std::array<uint8_t, 4> le32(uint32_t v) {
  std::array<uint8_t, 4> bytes;
  storeLE32(bytes.data(), v);
  return bytes;
}

}  // namespace

void Kdb3Persist::walk(Kdb3Group& root, const std::function<void(Kdb3Group&)>& visit) {
  Stack<Kdb3Group*> stack;
  // Children pushed last first, so each group comes before its descendants and
  // siblings keep their order: a save and load gives back the same tree.
  auto pushChildren = [&stack](Kdb3Group& g) {
    const auto& children = g.getSubGroups();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.push(static_cast<Kdb3Group*>(child->get()));
    }
  };
  // The root itself is never visited, because it is the reader's pseudo-group and its children
  // become the top-level groups.
  pushChildren(root);
  while (!stack.isEmpty()) {
    Kdb3Group* g = stack.pop();
    pushChildren(*g);
    visit(*g);
  }
}

void Kdb3Persist::persist() {
  Kdb3Group& root = *tree_.root();
  persistGroups(root);
  persistEntries(root);
  for (const auto& e : tree_.orphans()) writeEntry(static_cast<const Kdb3Entry&>(*e));
  persistMetaEntries(root);
  hash_ = sha_.finish();
  // The digest is taken before close, so it covers only the plain body records.
  out_.close();
}

void Kdb3Persist::persistGroups(Kdb3Group& root) {
  // Entries in no group keep their group identifier, so no group may take it.
  std::set<uint32_t> taken;
  for (const auto& e : tree_.orphans()) taken.insert(static_cast<const Kdb3Entry&>(*e)._groupId());
  walk(root, [this, &taken](Kdb3Group& g) {
    while (taken.count(static_cast<uint32_t>(groupId_))) ++groupId_;
    g.set_id(static_cast<uint32_t>(groupId_++));
    writeGroup(g);
  });
}

void Kdb3Persist::persistEntries(Kdb3Group& root) {
  walk(root, [this](Kdb3Group& g) {
    for (const auto& e : g.getEntries()) writeEntry(static_cast<const Kdb3Entry&>(*e));
  });
}

void Kdb3Persist::persistMetaEntries(Kdb3Group& root) {
  walk(root, [this](Kdb3Group& g) {
    for (const auto& e : g.hiddenEntries()) writeEntry(static_cast<const Kdb3Entry&>(*e));
  });
}

void Kdb3Persist::appendField(uint16_t type, uint32_t size, const void* bytes) {
  uint8_t head[6];
  storeLE16(head, type);
  storeLE32(head + 2, size);
  sha_.update(head, sizeof head);
  out_.write(head, sizeof head);
  // A null pointer or a zero size writes just the six-byte head, which is what the end-of-record
  // field and the empty attachment need.
  if (size != 0 && bytes != nullptr) {
    sha_.update(bytes, size);
    out_.write(bytes, size);
  }
}

void Kdb3Persist::appendText(uint16_t type, const std::optional<std::string>& text) {
  // Text is UTF-8 with a terminating zero; absent or empty text is one zero byte.
  static const uint8_t kZero = 0;
  if (!text || text->empty()) {
    appendField(type, 1, &kZero);
    return;
  }
  // The size counts c_str's terminating zero, so "abc" becomes a 4-byte field.
  appendField(type, static_cast<uint32_t>(text->size() + 1), text->c_str());
}

void Kdb3Persist::appendSecret(uint16_t type, const platform::ProtectedValue& value) {
  static const uint8_t kZero = 0;
  if (value.empty()) {
    appendField(type, 1, &kZero);
    return;
  }
  // The revealed password and its appended zero stay in SecretBytes rather than a plain string
  // until they are written.
  platform::SecretBytes plain = value.reveal();
  plain.append(std::span(&kZero, 1));
  appendField(type, static_cast<uint32_t>(plain.size()), plain.data());
}

void Kdb3Persist::appendDate(uint16_t type, const uint8_t* stamp) {
  uint8_t packed[5];
  Kdb3Date::dateToPacked(stamp, packed);
  appendField(type, 5, packed);
}

void Kdb3Persist::writeGroup(Kdb3Group& group) {
  int ancestors = 0;
  for (KdbGroup* p = group.getParent(); p != nullptr; p = p->getParent()) ++ancestors;
  // A top-level group's only ancestor is the pseudo-root, giving level 0; its child gets level 1.
  uint16_t level = static_cast<uint16_t>(ancestors - 1);

  appendField(0x0001, 4, le32(group._id()).data());
  auto name = group.getGroupName();
  // An absent or empty name writes no field at all, unlike entry text, which always gets at least
  // its zero byte.
  if (name && !name->empty()) appendField(0x0002, static_cast<uint32_t>(name->size() + 1), name->c_str());
  appendDate(0x0003, group.getCreation());
  appendDate(0x0004, group.getLastMod());
  appendDate(0x0005, group.getLastAccess());
  appendDate(0x0006, group.getExpiry());
  appendField(0x0007, 4, le32(group.getImage()).data());
  uint8_t levelBytes[2];
  storeLE16(levelBytes, level);
  appendField(0x0008, 2, levelBytes);
  appendField(0x0009, 4, le32(group._flags()).data());
  appendField(0xFFFF, 0, nullptr);
}

void Kdb3Persist::writeEntry(const Kdb3Entry& entry) {
  uint8_t uuid[16] = {};
  if (entry._uuid()) entry._uuid()->getBytes(uuid, sizeof uuid);
  appendField(0x0001, 16, uuid);
  const auto* parent = static_cast<const Kdb3Group*>(entry.getParent());
  // An entry in no group writes back the identifier it was read with, which persistGroups kept
  // free of groups.
  uint32_t groupId = parent ? parent->_id() : entry._groupId();
  appendField(0x0002, 4, le32(groupId).data());
  appendField(0x0003, 4, le32(entry.getImage()).data());
  appendText(0x0004, entry.getEntryName());
  appendText(0x0005, entry.getURL());
  appendText(0x0006, entry.getUserName());
  appendSecret(0x0007, entry.protectedPassword());
  appendText(0x0008, entry.getComments());
  appendDate(0x0009, entry.getCreation());
  appendDate(0x000A, entry.getLastMod());
  appendDate(0x000B, entry.getLastAccess());
  appendDate(0x000C, entry.getExpiry());
  appendText(0x000D, entry._binaryDesc());
  // No attachment is an empty field: a one-byte field would read back as a
  // one-byte attachment in every program.
  const BinaryContainer* binary = entry._binary();
  if (binary && binary->getSize() != 0) {
    appendField(0x000E, binary->getSize(), binary->getBinary());
  } else {
    appendField(0x000E, 0, nullptr);
  }
  appendField(0xFFFF, 0, nullptr);
}

}  // namespace corvane

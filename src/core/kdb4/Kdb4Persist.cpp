/*
 * Turns a KDBX tree's XML document into text and hands it to the output stream in pieces of about
 * a megabyte. Plain document nodes are written back from their name, attributes and text. The
 * placeholder node becomes the group tree, and Meta/HeaderHash takes the hash given to this save.
 * Groups, entries and Times are replayed from their layout: kept XML is copied, and each mark byte
 * is replaced by the model's current value. Protected values consume the shared key stream in the
 * order they are written, so that order must match the order a reader deciphers them in.
 */
#include "core/kdb4/Kdb4Persist.h"

#include <algorithm>
#include <cstring>

#include "platform/Base64.h"

namespace corvane {
namespace {

// The buffer is checked against this only after each closed group, so it can grow past it by up to
// one group's output.
constexpr size_t kFlushSize = 1 << 20;
constexpr const char* kHeaderHash = "HeaderHash";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Icon ids go out as signed numbers: an image of 4294967295 is written as "-1".
std::string iconText(uint32_t image) { return std::to_string(static_cast<int32_t>(image)); }

}  // namespace

// The 64 KiB beyond the flush size leaves room for the group that crosses it. Whatever remains
// after the last group goes out in one final write.
void Kdb4Persist::persist() {
  out_.reserve(kFlushSize + 65536);
  out_ += kDeclaration;
  writeNode(tree_.document());
  outputStream_.write(out_.data(), static_cast<uint32_t>(out_.size()));
  out_.clear();
}

void Kdb4Persist::flushIfFull() {
  if (out_.size() < kFlushSize) return;
  outputStream_.write(out_.data(), static_cast<uint32_t>(out_.size()));
  out_.clear();
}

void Kdb4Persist::writeLeaf(const char* name, std::string_view text) {
  out_ += '<';
  out_ += name;
  out_ += '>';
  Kdb4Layout::escapeTo(out_, text);
  out_ += "</";
  out_ += name;
  out_ += '>';
}

// Works on a copy so the model's plain value stays as it was. The XOR advances the key stream by
// the value's length, which is why protected values must be written in document order.
void Kdb4Persist::writeSecret(const platform::SecretBytes& plain) {
  platform::SecretBytes bytes = plain.clone();
  randomStream_.xor_(bytes.mutableSpan());
  std::vector<uint8_t> encoded = Base64::encode(bytes.span());
  out_.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
}

void Kdb4Persist::writeNode(const Kdb4Node& node) {
  // The placeholder marks where the group tree sits in the document; without a root group nothing
  // is written there.
  if (node.placeholder) {
    if (tree_.root()) writeGroup(*tree_.root());
    return;
  }
  out_ += '<';
  out_ += node.name;
  out_ += node.attributes;
  // HeaderHash always takes the long form, so the new hash has a place even when the kept node was
  // empty.
  bool headerHash = headerHash_ && node.name == kHeaderHash;
  if (!headerHash && node.text.empty() && !node.secret && node.children.empty()) {
    out_ += "/>";
    return;
  }
  out_ += '>';
  if (headerHash) {
    out_ += *headerHash_;
  } else if (node.secret) {
    writeSecret(node.secret->reveal());
  } else {
    Kdb4Layout::escapeTo(out_, node.text);
  }
  for (const auto& child : node.children) writeNode(child);
  out_ += "</";
  out_ += node.name;
  out_ += '>';
}

// Marks are single bytes below 8 in the layout text; every other byte is copied unchanged. Secret
// marks are handled here by taking the next kept secret, so callers only ever see model marks.
// Example: for "ab", a mark, "cd", the first call copies "ab" and returns the mark, leaving at at
// 3; the next call copies "cd" and returns -1. A limit inside the text stops early, and the caller
// can resume from at.
int Kdb4Persist::copyUntilMark(const Kdb4Layout& layout, size_t& at, size_t& secret, size_t limit) {
  const std::string& text = layout.text();
  limit = std::min(limit, text.size());
  while (at < limit) {
    size_t next = at;
    while (next < limit && static_cast<unsigned char>(text[next]) >= 8) ++next;
    out_.append(text, at, next - at);
    at = next;
    if (at == limit) break;
    char mark = text[at++];
    if (mark == Kdb4Layout::kSecret) {
      writeSecret(layout.secrets()[secret++].reveal());
      continue;
    }
    return mark;
  }
  return -1;
}

void Kdb4Persist::writeTimes(const Kdb4Times& times) {
  out_ += "<Times>";
  // A mark whose time is absent writes nothing, so a missing child stays missing.
  auto writeMark = [&](int mark) {
    switch (mark) {
      case Kdb4Layout::kCreation: if (times.creation()) writeLeaf(Kdb4Times::kCreationTime, *times.creation()); break;
      case Kdb4Layout::kLastMod: if (times.lastMod()) writeLeaf(Kdb4Times::kLastModificationTime, *times.lastMod()); break;
      case Kdb4Layout::kLastAccess: if (times.lastAccess()) writeLeaf(Kdb4Times::kLastAccessTime, *times.lastAccess()); break;
      case Kdb4Layout::kExpiry: if (times.expiry()) writeLeaf(Kdb4Times::kExpiryTime, *times.expiry()); break;
      case Kdb4Layout::kExpires:
        if (times.expires()) {
          // The file's own spelling stays while the meaning is unchanged.
          const std::string& was = times.expiresText();
          // Example: a file holding "1" that still expires keeps "1", and once the flag is cleared
          // it becomes "False". New items have no stored spelling and get "True" or "False".
          bool same = !was.empty() && Kdb4Times::isTrue(was) == *times.expires();
          writeLeaf(Kdb4Times::kExpires, same ? std::string_view(was) : (*times.expires() ? "True" : "False"));
        }
        break;
      default: break;
    }
  };
  const Kdb4Layout& layout = times.layout();
  size_t at = 0, secret = 0;
  for (int mark; (mark = copyUntilMark(layout, at, secret)) >= 0;) writeMark(mark);
  // An expiry set on an item whose Times had no flag.
  if (!layout.hasMark(Kdb4Layout::kExpires) && times.expires().value_or(false)) {
    if (!layout.hasMark(Kdb4Layout::kExpiry)) writeMark(Kdb4Layout::kExpiry);
    writeMark(Kdb4Layout::kExpires);
  }
  out_ += "</Times>";
}

void Kdb4Persist::writeGroup(const Kdb4Group& group) {
  out_ += "<Group>";
  const Kdb4Layout& layout = group.layout();
  bool hasName = layout.hasMark(Kdb4Layout::kGroupName);
  auto writeName = [&] {
    if (group.getGroupName()) writeLeaf(Kdb4Group::kName, *group.getGroupName());
  };
  auto writeChildren = [&] {
    for (const auto& entry : group.getEntries()) writeEntry(static_cast<const Kdb4Entry&>(*entry));
    for (const auto& child : group.getSubGroups()) writeGroup(static_cast<const Kdb4Group&>(*child));
  };
  // A name given to a group whose element had none goes after its UUID.
  if (!hasName && !layout.hasMark(Kdb4Layout::kGroupUUID) && group.getGroupName() && !group.getGroupName()->empty()) {
    writeName();
  }
  size_t at = 0, secret = 0;
  for (int mark; (mark = copyUntilMark(layout, at, secret)) >= 0;) {
    switch (mark) {
      case Kdb4Layout::kGroupUUID:
        writeLeaf(Kdb4Group::kUUID, group._uuid());
        if (!hasName && group.getGroupName() && !group.getGroupName()->empty()) writeName();
        break;
      case Kdb4Layout::kGroupName: writeName(); break;
      case Kdb4Layout::kGroupIcon: writeLeaf(Kdb4Group::kIconID, iconText(group.getImage())); break;
      case Kdb4Layout::kGroupTimes: writeTimes(group.times()); break;
      case Kdb4Layout::kGroupChildren: writeChildren(); break;
      default: break;
    }
  }
  // Without a children mark, entries and subgroups go at the end, so none is lost.
  if (!layout.hasMark(Kdb4Layout::kGroupChildren)) writeChildren();
  out_ += "</Group>";
  flushIfFull();
}

void Kdb4Persist::writeString(const Kdb4Entry& entry, const Kdb4Entry::StringField& field) {
  out_ += "<String>";
  writeLeaf(Kdb4Entry::kKey, field.key);
  platform::SecretText value = entry.stringValue(field);
  // A Value element is written when the file had one or the value is non-empty; an empty field
  // that had no Value stays without one.
  if (field.hasValue || !value.empty()) {
    out_ += "<Value";
    out_ += field.valueAttributes;
    if (field.isProtected) {
      out_ += " Protected=\"True\">";
      writeSecret(platform::SecretBytes(value.bytes()));
    } else {
      out_ += '>';
      Kdb4Layout::escapeTo(out_, value.view());
    }
    out_ += "</Value>";
  }
  out_ += "</String>";
}

void Kdb4Persist::writeEntry(const Kdb4Entry& entry) {
  out_ += "<Entry>";
  const Kdb4Layout& layout = entry.layout();
  const std::string& text = layout.text();

  // A value edited on an entry that lacks the String element would
  // otherwise be dropped: such Strings go after the entry's last String,
  // else before its attachments, auto-type settings or history, else at the end.
  bool seen[5] = {};
  for (const auto& field : entry.strings()) {
    if (field.standard >= 0) seen[field.standard] = true;
  }
  std::vector<Kdb4Entry::StringField> added;
  for (int i = 0; i < 5; ++i) {
    if (seen[i]) continue;
    Kdb4Entry::StringField field;
    field.key = Kdb4Entry::kStandardKeys[i];
    field.standard = i;
    field.isProtected = i == 2;
    if (!entry.stringValue(field).empty()) added.push_back(std::move(field));
  }
  size_t insertAt = std::string::npos;
  if (!added.empty()) {
    size_t lastString = text.rfind(Kdb4Layout::kEntryString);
    if (lastString != std::string::npos) {
      // One past the mark, so the last kept String is written before the added ones.
      insertAt = lastString + 1;
    } else {
      for (const char* trailing : {"<Binary", "<AutoType"}) insertAt = std::min(insertAt, text.find(trailing));
      insertAt = std::min(insertAt, text.find(Kdb4Layout::kEntryHistory));
      if (insertAt == std::string::npos) insertAt = text.size();
    }
  }
  auto writeAdded = [&] {
    for (const auto& field : added) writeString(entry, field);
    added.clear();
  };

  // Each String mark takes the next field of strings() in order; a mark with no field left writes
  // nothing.
  size_t at = 0, secret = 0, nextString = 0;
  for (;;) {
    int mark = copyUntilMark(layout, at, secret, insertAt);
    // A -1 at insertAt writes the added Strings and then resumes with no limit; a -1 with no limit
    // is the real end.
    if (mark < 0) {
      if (insertAt == std::string::npos) break;
      writeAdded();
      insertAt = std::string::npos;
      continue;
    }
    switch (mark) {
      case Kdb4Layout::kEntryUUID: writeLeaf(Kdb4Group::kUUID, entry._uuid()); break;
      case Kdb4Layout::kEntryIcon: writeLeaf(Kdb4Entry::kIconID, iconText(entry.getImage())); break;
      case Kdb4Layout::kEntryTimes: writeTimes(entry.times()); break;
      case Kdb4Layout::kEntryString:
        if (nextString < entry.strings().size()) writeString(entry, entry.strings()[nextString++]);
        break;
      case Kdb4Layout::kEntryHistory:
        out_ += "<History>";
        for (const auto& old : entry.history()) writeEntry(*old);
        out_ += "</History>";
        break;
      default: break;
    }
  }
  writeAdded();
  // History held by the model but with no place in the layout goes just before "</Entry>".
  if (!layout.hasMark(Kdb4Layout::kEntryHistory) && !entry.history().empty()) {
    out_ += "<History>";
    for (const auto& old : entry.history()) writeEntry(*old);
    out_ += "</History>";
  }
  out_ += "</Entry>";
}

}  // namespace corvane

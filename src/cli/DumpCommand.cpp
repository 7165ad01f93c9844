/*
 * Writes a loaded database as one JSON object holding a format name and the root group. Groups are
 * written recursively, each group's subgroups before its entries. Each entry carries its strings
 * in clear text and its dates as ISO strings. A Kdb3Entry that holds a binary also gets an
 * attachment summary, and entries outside the Kdb1 format get their custom strings.
 */
#include "cli/DumpCommand.h"

#include <iostream>

#include "cli/TreeText.h"
#include "core/kdb3/Kdb3Entry.h"

namespace corvane::cli {

std::string DumpCommand::toJson(const OpenDatabase& db) {
  JsonWriter json;
  json.beginObject();
  json.key("format");
  json.value(db.format());
  json.key("root");
  writeGroup(json, *db.tree().getRoot());
  json.endObject();
  return json.text() + "\n";
}

int DumpCommand::runOn(OpenDatabase& db, const Arguments&) {
  std::cout << toJson(db);
  // A write failure, such as a closed pipe, shows in the stream state and becomes exit status 1.
  return std::cout.good() ? kExitOk : kExitFailure;
}

void DumpCommand::writeGroup(JsonWriter& json, const KdbGroup& group) {
  json.beginObject();
  json.key("name");
  json.value(group.getGroupName());
  json.key("icon");
  json.value(int64_t{group.getImage()});
  json.key("groups");
  json.beginArray();
  for (const auto& g : group.getSubGroups()) writeGroup(json, *g);
  json.endArray();
  json.key("entries");
  json.beginArray();
  for (const auto& e : group.getEntries()) writeEntry(json, *e);
  json.endArray();
  json.endObject();
}

void DumpCommand::writeEntry(JsonWriter& json, const KdbEntry& entry) {
  json.beginObject();
  json.key("title");
  json.value(entry.getEntryName());
  json.key("username");
  json.value(entry.getUserName());
  json.key("password");
  // The password and the custom strings are written revealed, so whoever reads standard output
  // sees them.
  json.value(entry.getPassword().view());
  json.key("url");
  json.value(entry.getURL());
  json.key("notes");
  json.value(entry.getComments());
  json.key("icon");
  json.value(int64_t{entry.getImage()});
  json.key("created");
  json.value(isoDate(entry.getCreationDate()));
  json.key("modified");
  json.value(isoDate(entry.getModificationDate()));
  json.key("accessed");
  json.value(isoDate(entry.getLastAccessDate()));
  // null: the entry never expires.
  json.key("expires");
  if (auto expiry = entry.getExpiryDate()) {
    json.value(isoDate(*expiry));
  } else {
    json.value(std::optional<std::string>());
  }
  // Only a Kdb3Entry with a binary gets an "attachment" key, with its description and its byte
  // size but never its content.
  if (const auto* kdb3 = dynamic_cast<const Kdb3Entry*>(&entry); kdb3 && kdb3->_binary()) {
    json.key("attachment");
    json.beginObject();
    json.key("description");
    json.value(kdb3->_binaryDesc());
    json.key("size");
    json.value(int64_t{kdb3->_binary()->getSize()});
    json.endObject();
  }
  // The entry's other named strings, so that nothing the file holds is invisible here.
  if (entry.format() != KdbFormat::Kdb1) {
    // For Kdb1 entries the "fields" key is left out entirely, not written empty.
    json.key("fields");
    json.beginObject();
    for (const auto& attribute : entry.getCustomAttributes()) {
      json.key(attribute.name);
      json.value(attribute.value.revealText().view());
    }
    json.endObject();
  }
  json.endObject();
}

}  // namespace corvane::cli

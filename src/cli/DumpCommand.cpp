#include "cli/DumpCommand.h"

#include <iostream>

#include "cli/TreeText.h"
#include "core/kdb3/Kdb3Entry.h"
#include "core/kdb4/Kdb4Entry.h"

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
  if (const auto* groups = group.getSubGroups()) {
    for (const auto& g : *groups) writeGroup(json, *g);
  }
  json.endArray();
  json.key("entries");
  json.beginArray();
  if (const auto* entries = group.getEntries()) {
    for (const auto& e : *entries) writeEntry(json, *e);
  }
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
  json.value(entry.getPassword());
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
  json.key("expires");
  json.value(isoDate(entry.getExpiryDate()));
  if (const auto* kdb3 = dynamic_cast<const Kdb3Entry*>(&entry); kdb3 && kdb3->_binary()) {
    json.key("attachment");
    json.beginObject();
    json.key("description");
    json.value(kdb3->_binaryDesc());
    json.key("size");
    json.value(int64_t{kdb3->_binary()->getSize()});
    json.endObject();
  }
  // The entry's other named strings, read from the document, so that nothing
  // the file holds is invisible here.
  if (const auto* kdb4 = dynamic_cast<const Kdb4Entry*>(&entry)) {
    json.key("fields");
    json.beginObject();
    for (const auto& [name, value] : kdb4->otherStrings()) {
      json.key(name);
      json.value(std::string_view(value));
    }
    json.endObject();
  }
  json.endObject();
}

}  // namespace corvane::cli

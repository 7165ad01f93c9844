/*
 * Reads the service's JSON description of a file or folder into DropboxMetadata and converts it to
 * and from a property-list dictionary. The reading helpers give an empty string, false or 0 for a
 * missing key. Folder contents are read item by item through the same constructor, so nested
 * listings recurse. archive and unarchive use matching keys, so an archived value reads back with
 * the same fields.
 */
#include "dropbox/DropboxMetadata.h"

#include "platform/DateFormatter.h"
#include "platform/TimeZone.h"

namespace corvane {

namespace {

using platform::PropertyListValue;

// The text of "modified" is read with this pattern in GMT, so a text such as "Sat, 21 Aug 2010
// 22:31:20 +0000" matches it.
constexpr char kModifiedDateFormat[] = "EEE, dd MMM yyyy HH:mm:ss Z";

// A key that is absent or holds no string gives an empty string rather than failing.
std::string stringMember(const JsonDictionary& object, const char* key) {
  const JsonNode* node = object.find(key);
  const std::string* text = node ? node->string() : nullptr;
  return text ? *text : std::string();
}

bool boolMember(const JsonDictionary& object, const char* key) {
  const JsonNode* node = object.find(key);
  return node && node->boolValue();
}

int64_t integerMember(const JsonDictionary& object, const char* key) {
  const JsonNode* node = object.find(key);
  return node ? node->int64Value() : 0;
}

// Built once, on first use, as a function-local static, and shared by every later parse.
const platform::DateFormatter& modifiedDateFormatter() {
  static const platform::DateFormatter formatter(kModifiedDateFormat, platform::TimeZone::gmt());
  return formatter;
}

}  // namespace

DropboxMetadata::DropboxMetadata(const JsonNode& json) {
  const JsonDictionary* object = json.dictionary();
  // Anything but an object leaves every field at its default.
  if (!object) return;
  thumbnailExists_ = boolMember(*object, "thumb_exists");
  totalBytes_ = integerMember(*object, "bytes");
  // Only a string "modified" is parsed; otherwise the date stays absent.
  if (const JsonNode* modified = object->find("modified"); modified && modified->string()) {
    lastModifiedDate_ = modifiedDateFormatter().dateFromString(*modified->string());
  }
  path_ = stringMember(*object, "path");
  isDirectory_ = boolMember(*object, "is_dir");
  // A "contents" that is not an array leaves contents absent, which differs from an empty listing
  // of an empty folder.
  if (const JsonNode* contents = object->find("contents"); contents && contents->array()) {
    std::vector<DropboxMetadata> items;
    items.reserve(contents->array()->size());
    for (const JsonNode& item : *contents->array()) items.emplace_back(item);
    contents_ = std::move(items);
  }
  hash_ = stringMember(*object, "hash");
  humanReadableSize_ = stringMember(*object, "size");
  root_ = stringMember(*object, "root");
  icon_ = stringMember(*object, "icon");
  revision_ = integerMember(*object, "revision");
  isDeleted_ = boolMember(*object, "is_deleted");
}

std::optional<DropboxMetadata> DropboxMetadata::fromAnswer(const JsonNode& json) {
  const JsonDictionary* object = json.dictionary();
  if (!object) return std::nullopt;
  const JsonNode* path = object->find("path");
  // Without a string "path" the answer is not taken as an item, and no metadata is built from it.
  if (!path || !path->string()) return std::nullopt;
  return DropboxMetadata(json);
}

PropertyListValue DropboxMetadata::archive() const {
  PropertyListValue::Dictionary d;
  d["thumbnailExists"] = thumbnailExists_;
  d["totalBytes"] = totalBytes_;
  // An absent date or listing is left out rather than written empty, so unarchive restores it as
  // absent.
  if (lastModifiedDate_) d["lastModifiedDate"] = *lastModifiedDate_;
  d["path"] = path_;
  d["isDirectory"] = isDirectory_;
  if (contents_) {
    PropertyListValue::Array items;
    for (const DropboxMetadata& item : *contents_) items.push_back(item.archive());
    d["contents"] = std::move(items);
  }
  d["hash"] = hash_;
  d["humanReadableSize"] = humanReadableSize_;
  d["root"] = root_;
  d["icon"] = icon_;
  d["revision"] = revision_;
  d["isDeleted"] = isDeleted_;
  return d;
}

DropboxMetadata DropboxMetadata::unarchive(const PropertyListValue& value) {
  DropboxMetadata m;
  // Each lambda checks the stored type, so a key of the wrong type reads as the same empty value
  // as a missing one.
  auto get = [&](const char* key) { return value.find(key); };
  auto text = [&](const char* key) {
    const PropertyListValue* v = get(key);
    return v && v->isString() ? v->string() : std::string();
  };
  auto flag = [&](const char* key) {
    const PropertyListValue* v = get(key);
    return v && v->isBoolean() && v->boolean();
  };
  auto number = [&](const char* key) {
    const PropertyListValue* v = get(key);
    return v && v->isInteger() ? v->integer() : int64_t{0};
  };
  m.thumbnailExists_ = flag("thumbnailExists");
  m.totalBytes_ = number("totalBytes");
  if (const PropertyListValue* date = get("lastModifiedDate"); date && date->isDate()) m.lastModifiedDate_ = date->date();
  m.path_ = text("path");
  m.isDirectory_ = flag("isDirectory");
  if (const PropertyListValue* contents = get("contents"); contents && contents->isArray()) {
    std::vector<DropboxMetadata> items;
    // Each item is unarchived by this same function, so nested listings come back whole.
    for (const PropertyListValue& item : contents->array()) items.push_back(unarchive(item));
    m.contents_ = std::move(items);
  }
  m.hash_ = text("hash");
  m.humanReadableSize_ = text("humanReadableSize");
  m.root_ = text("root");
  m.icon_ = text("icon");
  m.revision_ = number("revision");
  m.isDeleted_ = flag("isDeleted");
  return m;
}

}  // namespace corvane

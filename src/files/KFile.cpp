/*
 * Converts catalogue records to and from their stored property-list dictionary form, and orders
 * them by name without regard to ASCII case. encode writes every field, leaves out optional ones
 * that are absent, and marks the record saved. decode accepts any dictionary with a text filename
 * and reads the three flags through readFlag. It also gives older synchronised records a
 * baseRevision taken from their version.
 */
#include "files/KFile.h"

#include "platform/Log.h"

namespace corvane {
namespace {

using platform::PropertyListValue;

// Only A to Z are folded, so bytes of multibyte UTF-8 letters pass unchanged and "É" and "é"
// compare as different.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Stored booleans are normalised: a boolean as it is, any non-zero integer true.
std::optional<bool> readFlag(const PropertyListValue& record, const char* key) {
  const PropertyListValue* value = record.find(key);
  if (!value) return std::nullopt;
  // A key holding text or any other type falls through to nullopt like a missing key, so the
  // caller's default applies.
  if (value->isBoolean()) return value->boolean();
  if (value->isInteger()) return value->integer() != 0;
  return std::nullopt;
}

}  // namespace

int KFile::caseInsensitiveCompare(const KFile& other) const {
  const std::string& a = filename;
  const std::string& b = other.filename;
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast to unsigned char makes bytes above 127 sort after ASCII instead of as negative
    // values.
    unsigned char ca = static_cast<unsigned char>(lowerAscii(a[i]));
    unsigned char cb = static_cast<unsigned char>(lowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one name is a prefix of the other, the shorter sorts first: "Ab" against "abc" matches
  // for two characters and returns -1.
  return a.size() < b.size() ? -1 : 1;
}

PropertyListValue KFile::encode() {
  PropertyListValue::Dictionary record;
  record.emplace(kFilenameKey, filename);
  if (remoteFilename) record.emplace(kRemoteFilenameKey, *remoteFilename);
  record.emplace(kVersionKey, version);
  record.emplace(kIsDropboxKey, isDropbox);
  record.emplace(kIsDeletedKey, isDeleted);
  record.emplace(kIsSynchronizedKey, isSynchronized);
  if (baseRevision) record.emplace(kBaseRevisionKey, *baseRevision);
  // This is why encode is not const: writing the stored form counts as saving.
  wasNeverSaved = false;
  return record;
}

std::optional<KFile> KFile::decode(const PropertyListValue& value) {
  if (!value.isDictionary()) return std::nullopt;
  const PropertyListValue* name = value.find(kFilenameKey);
  if (!name || !name->isString()) return std::nullopt;
  KFile file;
  file.filename = name->string();
  if (const PropertyListValue* remote = value.find(kRemoteFilenameKey); remote && remote->isString()) {
    file.remoteFilename = remote->string();
  }
  if (const PropertyListValue* version = value.find(kVersionKey); version && version->isInteger()) {
    file.version = version->integer();
  }
  file.isDropbox = readFlag(value, kIsDropboxKey).value_or(false);
  file.isDeleted = readFlag(value, kIsDeletedKey).value_or(false);
  file.isSynchronized = readFlag(value, kIsSynchronizedKey).value_or(false);
  if (const PropertyListValue* base = value.find(kBaseRevisionKey); base && base->isInteger()) {
    file.baseRevision = base->integer();
  } else if (!value.find(kBaseRevisionKey) && file.isSynchronized && file.version > 0) {
    file.baseRevision = file.version;
  }
  // Records read from the store are by definition saved.
  file.wasNeverSaved = false;
  platform::logf("file: %s version: %lld isDropbox: %d", file.filename.c_str(), static_cast<long long>(file.version),
                 file.isDropbox ? 1 : 0);
  platform::logf("      remote: %s isDeleted: %d", file.remoteFilename ? file.remoteFilename->c_str() : "(null)",
                 file.isDeleted ? 1 : 0);
  return file;
}

}  // namespace corvane

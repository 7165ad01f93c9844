/*
 * Holds the catalogue as shared records, loaded once from the store when constructed and written
 * back whole by save. Lookups and removals are linear scans by exact name over the
 * insertion-ordered vector.
 */
#include "files/KFileList.h"

#include <algorithm>
#include <set>

#include "platform/UserDefaults.h"

namespace corvane {

KFileList::KFileList(platform::UserDefaults& store) : store_(store) {
  files_.reserve(5);
  auto stored = store_.arrayForKey(kKFilesKey);
  if (!stored) return;
  std::set<std::string> names;
  for (const auto& value : *stored) {
    auto record = KFile::decode(value);
    // The first record of a name wins. Later duplicates and undecodable elements are dropped, and
    // the next save leaves them out of the store.
    if (!record || !names.insert(record->filename).second) continue;
    files_.push_back(std::make_shared<KFile>(std::move(*record)));
  }
}

std::shared_ptr<KFile> KFileList::objectForKey(const std::string& name, bool createIfNotExist) {
  for (const auto& file : files_) {
    if (file->filename == name) return file;
  }
  if (!createIfNotExist) return nullptr;
  auto file = std::make_shared<KFile>();
  file->filename = name;
  files_.push_back(file);
  return file;
}

void KFileList::removeKey(const std::string& name) {
  auto it = std::find_if(files_.begin(), files_.end(), [&](const auto& file) { return file->filename == name; });
  if (it != files_.end()) files_.erase(it);
}

bool KFileList::save() {
  platform::PropertyListValue::Array records;
  records.reserve(files_.size());
  // encode marks each record saved even when the store write below then fails.
  for (const auto& file : files_) records.push_back(file->encode());
  if (!store_.setObject(kKFilesKey, std::move(records))) return false;
  // false either when setObject refuses the array or when the flush to disk fails.
  return store_.synchronize();
}

}  // namespace corvane

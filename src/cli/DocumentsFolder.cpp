/*
 * Picks the settings store for a folder's catalogue: the standard store, unless FileManager gives
 * the folder a store path of its own. In that case the store is created and owned here. The
 * manager is then built on the chosen store.
 */
#include "cli/DocumentsFolder.h"

#include <sys/stat.h>

#include "files/FileManager.h"
#include "platform/UserDefaults.h"

namespace corvane::cli {

DocumentsFolder::DocumentsFolder(const std::optional<std::string>& dir) {
  std::string folder = dir.value_or(FileManager::defaultDataDir());
  platform::UserDefaults* store = &platform::UserDefaults::standardUserDefaults();
  if (auto own = FileManager::catalogueStorePath(folder)) {
    ownStore_ = std::make_unique<platform::UserDefaults>(*own);
    store = ownStore_.get();
  }
  manager_ = std::make_shared<FileManager>(folder, *store);
}

DocumentsFolder::~DocumentsFolder() = default;

bool DocumentsFolder::namesDocument(const std::string& argument, const std::string& folder) {
  if (argument.empty() || argument.find('/') != std::string::npos) return false;
  struct stat st {};
  // For "a.kdbx" and folder "/d" this checks that "/d/a.kdbx" exists and is a regular file; a
  // directory does not count.
  return ::stat((folder + "/" + argument).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace corvane::cli

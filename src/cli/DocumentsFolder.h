#pragma once

#include <memory>
#include <optional>
#include <string>

namespace corvane {
class FileManager;
namespace platform {
class UserDefaults;
}
}  // namespace corvane

namespace corvane::cli {

// The file manager of the documents folder a command works on: --documents
// DIR, else the default documents folder. The catalogue of the default folder
// lives in the settings store; another folder's in a store of its own, so the
// two never mix.
class DocumentsFolder {
 public:
  explicit DocumentsFolder(const std::optional<std::string>& dir);
  ~DocumentsFolder();
  DocumentsFolder(const DocumentsFolder&) = delete;
  DocumentsFolder& operator=(const DocumentsFolder&) = delete;

  FileManager& manager() const { return *manager_; }
  const std::shared_ptr<FileManager>& sharedManager() const { return manager_; }

  // Whether a DB argument names a file of the folder rather than a path: a
  // bare name (no "/") of an existing file in the folder.
  static bool namesDocument(const std::string& argument, const std::string& folder);

 private:
  std::unique_ptr<platform::UserDefaults> ownStore_;
  std::shared_ptr<FileManager> manager_;
};

}  // namespace corvane::cli

#pragma once

#include <functional>
#include <memory>
#include <string>

#include "files/FileManagerOperationDelegate.h"

namespace corvane {

class FileManager;
class FileManagerOperation;

// One background save of the open database whose outcome decides what the
// shell does next (close the database, end Corvane). Lives in a shared
// pointer: the operation holds it weakly while the save runs.
class PendingSave : public FileManagerOperationDelegate, public std::enable_shared_from_this<PendingSave> {
 public:
  // `done` gets whether the save succeeded and, when not, the failure's text.
  using Done = std::function<void(bool saved, const std::string& failure)>;
  static constexpr char kNotSaved[] = "The changes could not be written and are still unsaved.";

  PendingSave(std::shared_ptr<FileManager> fileManager, Done done);
  ~PendingSave() override;

  void setDone(Done done) { done_ = std::move(done); }
  void start();
  bool isRunning() const;

  void fileOperationSuccess() override;
  void fileOperationFailureWithException(const KdbFailure& failure) override;

 private:
  std::shared_ptr<FileManager> fileManager_;
  std::unique_ptr<FileManagerOperation> operation_;
  Done done_;
};

}  // namespace corvane

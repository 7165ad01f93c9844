/*
 * Runs one save through a FileManagerOperation and turns its success or failure into a single call
 * of the done callback, with the failure's text on failure.
 */
#include "app/PendingSave.h"

#include "core/KdbFailures.h"
#include "files/FileManager.h"
#include "files/FileManagerOperation.h"

namespace corvane {

PendingSave::PendingSave(std::shared_ptr<FileManager> fileManager, Done done)
    : fileManager_(std::move(fileManager)), done_(std::move(done)) {}

PendingSave::~PendingSave() = default;

void PendingSave::start() {
  // weak_from_this is empty unless this object is already owned by a shared pointer.
  operation_ = std::make_unique<FileManagerOperation>(fileManager_, weak_from_this());
  operation_->save();
}

bool PendingSave::isRunning() const { return operation_ && operation_->isRunning(); }

void PendingSave::fileOperationSuccess() {
  if (auto done = std::move(done_)) done(true, {});
}

void PendingSave::fileOperationFailureWithException(const KdbFailure& failure) {
  std::string text = std::string(kNotSaved) + " (" + failure.name() + ": " + failure.reason() + ")";
  if (auto done = std::move(done_)) done(false, text);
}

}  // namespace corvane

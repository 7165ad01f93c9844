#pragma once

namespace corvane {

class KdbFailure;

// The receiver of a background file operation's outcome. Exactly one of the
// two outcome callbacks arrives per work call, on the main thread, after the
// file manager has finished changing its state.
class FileManagerOperationDelegate {
 public:
  virtual ~FileManagerOperationDelegate() = default;
  // The work finished without a failure (for a save, the file manager's
  // lastSaveResult() tells what was written).
  virtual void fileOperationSuccess() = 0;
  // The work failed; the failure's code names it.
  virtual void fileOperationFailureWithException(const KdbFailure& failure) = 0;
  // Progress of the key derivation, 0 to 1, on the main thread. Optional.
  virtual void fileOperationProgress(double fraction) { (void)fraction; }
};

}  // namespace corvane

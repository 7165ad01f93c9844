/*
 * Runs an open, a save or a change of master key for a shared file manager: each public method
 * copies its parameters into a shared Job on the main thread, and start hands that Job to a
 * background thread. There, work does the slow loading or save preparation and returns a step that
 * will change the file manager's state. finishOnMainThread then posts that step (or fail's undo)
 * to the main run loop, clears the shared running flag and calls the delegate exactly once,
 * success or failure. The Job lives on after the operation object is destroyed because the posted
 * closures hold it.
 */
#include "files/FileManagerOperation.h"

#include <cstdlib>
#include <functional>

#include "core/KdbFailures.h"
#include "files/FileManager.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"

namespace corvane {

using platform::RunLoop;

namespace {

// Anything but a named failure is a fault of the program; the delegate still
// hears of it (as this "IOError" reason), so that its screen leaves its busy state.
constexpr char kUnexpectedFailure[] = "UnexpectedFailure";

}  // namespace

// Shared by the main-thread closures and the background closure; its shared_ptr keeps the file
// manager and the parameters alive even if the operation object is destroyed first.
struct FileManagerOperation::Job {
  enum class Kind { OpenLocal, OpenRemote, Save, ChangeMasterKey };
  Kind kind = Kind::Save;
  std::shared_ptr<FileManager> fileManager;
  std::weak_ptr<FileManagerOperationDelegate> delegate;
  // The same atomic as the operation's running_, so isRunning() sees the flag cleared even when
  // the Job finishes after it.
  std::shared_ptr<std::atomic<bool>> running;
  std::string filename;
  platform::SecretText password;
  std::optional<std::string> keyFile;
  std::string url;
  bool useCache = false;
  RemoteCredentials credentials;
  // A change of master key: what to put back when the save fails.
  CompositeKey previousKey;
  // The dirty flag read before the new key was set; fail puts it back together with previousKey.
  bool wasDirty = false;
};

namespace {

using Job = FileManagerOperation::Job;
using StateStep = std::function<void(FileManager&)>;

// On the main thread: the file manager's last change, then the one callback.
void finishOnMainThread(const std::shared_ptr<Job>& job, StateStep step,
                        std::function<void(FileManagerOperationDelegate&)> callback) {
  RunLoop::performOnMainThread(
      [job, step = std::move(step), callback = std::move(callback)] {
        // The progress hook is removed before the state step, the flag reset and the callback, so
        // the delegate finds the file manager already settled and isRunning() false.
        job->fileManager->setProgressReport(nullptr);
        step(*job->fileManager);
        job->running->store(false);
        // If the delegate is gone, the state step still runs and only the callback is dropped.
        if (auto delegate = job->delegate.lock()) callback(*delegate);
      },
      false);
}

void fail(const std::shared_ptr<Job>& job, const KdbFailure& failure) {
  // Save needs no undo because its state changes only in commitSave, which runs only on success.
  StateStep undo = [job](FileManager& manager) {
    switch (job->kind) {
      case Job::Kind::OpenLocal:
      case Job::Kind::OpenRemote:
        manager.abandonOpen();
        break;
      case Job::Kind::ChangeMasterKey:
        manager.restoreCompositeKey(std::move(job->previousKey));
        manager.set_dirty(job->wasDirty);
        break;
      case Job::Kind::Save:
        break;
    }
  };
  finishOnMainThread(job, std::move(undo),
                     [failure](FileManagerOperationDelegate& d) { d.fileOperationFailureWithException(failure); });
}

// The slow part, on the background thread; returns the main-thread step that completes it.
StateStep work(Job& job) {
  FileManager& manager = *job.fileManager;
  switch (job.kind) {
    case Job::Kind::OpenLocal: {
      // Holding the result through shared_ptr keeps the lambda copyable, as std::function
      // requires, whatever LoadedDatabase's copy support.
      auto loaded = std::make_shared<LoadedDatabase>(manager.loadLocalFile(job.filename, job.password, job.keyFile));
      // The password is cleared once the load has used it, so it does not stay in the Job until
      // the closures die.
      job.password.clear();
      return [loaded](FileManager& m) { m.adopt(std::move(*loaded)); };
    }
    case Job::Kind::OpenRemote: {
      auto loaded = std::make_shared<LoadedDatabase>(
          manager.loadRemoteFile(job.filename, job.url, job.password, job.useCache, job.credentials, job.keyFile));
      job.password.clear();
      job.credentials.password.clear();
      return [loaded](FileManager& m) { m.adopt(std::move(*loaded)); };
    }
    case Job::Kind::Save:
    case Job::Kind::ChangeMasterKey: {
      auto prepared = std::make_shared<FileManager::PreparedSave>(manager.prepareSave());
      // For a change of key, the key file chosen in changeMasterKey; for a plain save, the
      // manager's current one, so setKeyFile leaves it as it was.
      std::optional<std::string> keyFile = job.kind == Job::Kind::ChangeMasterKey ? job.keyFile : manager.keyFile();
      return [prepared, keyFile](FileManager& m) {
        m.commitSave(std::move(*prepared));
        m.setKeyFile(keyFile);
      };
    }
  }
  // Reached only if kind holds none of the four enumerators; nothing in the file manager changes.
  return [](FileManager&) {};
}

void run(const std::shared_ptr<Job>& job) {
  StateStep complete;
  try {
    complete = work(*job);
  } catch (const KdbFailure& failure) {
    fail(job, failure);
    return;
  } catch (const std::exception& e) {
    platform::logf("FileManagerOperation|unexpected failure: %s", e.what());
    fail(job, KdbFailure(FailureCode::IOError, kUnexpectedFailure));
    return;
  }
  finishOnMainThread(job, std::move(complete), [](FileManagerOperationDelegate& d) { d.fileOperationSuccess(); });
}

}  // namespace

FileManagerOperation::FileManagerOperation(std::shared_ptr<FileManager> fileManager,
                                           std::weak_ptr<FileManagerOperationDelegate> delegate)
    : fileManager_(std::move(fileManager)), delegate_(std::move(delegate)) {}

FileManagerOperation::~FileManagerOperation() = default;

void FileManagerOperation::openLocalFile() {
  auto job = std::make_shared<Job>();
  job->kind = Job::Kind::OpenLocal;
  job->filename = filename_;
  job->password = std::move(password_);
  job->keyFile = keyFile_;
  start(std::move(job));
}

void FileManagerOperation::openRemoteFile() {
  auto job = std::make_shared<Job>();
  job->kind = Job::Kind::OpenRemote;
  job->filename = filename_;
  job->password = std::move(password_);
  job->keyFile = keyFile_;
  job->useCache = useCache_;
  job->credentials.username = username_;
  job->credentials.password = std::move(userpass_);
  job->credentials.domain = domain_;
  // The table belongs to the main thread: the URL is looked up here.
  job->url = fileManager_->getURLForRemoteFile(filename_).value_or(std::string());
  start(std::move(job));
}

void FileManagerOperation::save() {
  auto job = std::make_shared<Job>();
  job->kind = Job::Kind::Save;
  start(std::move(job));
}

void FileManagerOperation::changeMasterKey() {
  auto job = std::make_shared<Job>();
  job->kind = Job::Kind::ChangeMasterKey;
  // With no key file set, the default one beside the currently open file is used.
  job->keyFile = keyFile_ ? keyFile_ : std::optional(fileManager_->defaultKeyFile(fileManager_->_filename()));
  job->password = std::move(password_);
  job->wasDirty = fileManager_->_dirty();
  // Cheap (a hash, no key derivation): made here so the background save uses it.
  job->previousKey = fileManager_->setCompositeKey(fileManager_->makeCompositeKey(job->password, job->keyFile));
  job->password.clear();
  start(std::move(job));
}

void FileManagerOperation::start(std::shared_ptr<Job> job) {
  job->fileManager = fileManager_;
  job->delegate = delegate_;
  job->running = running_;
  // Set before any closure is posted, so the false stored by finishOnMainThread always comes after
  // this true.
  running_->store(true);
  std::weak_ptr<FileManagerOperationDelegate> delegate = delegate_;
  fileManager_->setProgressReport([delegate](const std::string& fraction) {
    // The fraction arrives as text; strtod yields 0 for text with no number in front, e.g. "0.25"
    // gives 0.25.
    double value = std::strtod(fraction.c_str(), nullptr);
    RunLoop::performOnMainThread(
        [delegate, value] {
          if (auto target = delegate.lock()) target->fileOperationProgress(value);
        },
        false);
  });
  // No background thread is started here, but fail still posts the callback, so the caller never
  // receives it before start returns.
  if (job->kind == Job::Kind::OpenRemote && job->url.empty()) {
    // Not in the table: the failure still arrives later, on the main loop, like any other.
    fail(job, KdbFailure(FailureCode::DownloadError, failureName(FailureCode::DownloadError)));
    return;
  }
  RunLoop::performInBackground([job] { run(job); });
}

}  // namespace corvane

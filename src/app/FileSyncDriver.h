#pragma once

#include <functional>
#include <string>

namespace corvane {
namespace platform {
class ViewController;
}
struct KFile;

// What the file list asks of the Dropbox folder synchronisation. The file
// list calls it at the points where synchronisation starts (every directory
// refresh, a file found that was never uploaded, a deletion, a rename) and
// shows its link state (icons and badges only while linked). Main thread only.
class FileSyncDriver {
 public:
  virtual ~FileSyncDriver() = default;

  // False while this build has no synchronisation: linking shows a notice.
  virtual bool isAvailable() const = 0;
  virtual bool isLinked() const = 0;

  // A directory refresh: start a pass over the Dropbox folder (the
  // "dropbox_folder" setting); `changed` runs whenever the pass changed files
  // or the catalogue, so that the list rebuilds itself.
  virtual void startPass(std::function<void()> changed) = 0;
  // A database file found in the documents folder during the refresh (its
  // catalogue record); a Dropbox file never uploaded is uploaded now.
  virtual void fileFound(const KFile& record) = 0;
  // The user deleted a Dropbox file from the list (it is a tombstone now).
  virtual void deleteRemoteFile(const std::string& name) = 0;
  // The user renamed a file of the list.
  virtual void renameFile(const std::string& oldName, const std::string& newName) = 0;

  // Presents the link screen over `presenter`; `done` tells whether the
  // account was linked.
  virtual void link(platform::ViewController& presenter, std::function<void(bool linked)> done) = 0;
  virtual void unlink() = 0;
};

}  // namespace corvane

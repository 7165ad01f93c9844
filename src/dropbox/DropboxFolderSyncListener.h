#pragma once

#include <string>

namespace corvane {

// What the folder synchronisation tells the screen (or tool) that drives it.
// Every callback is optional and arrives on the main thread.
class DropboxFolderSyncListener {
 public:
  virtual ~DropboxFolderSyncListener() = default;
  // Files or catalogue records changed: rebuild the list and show it again.
  virtual void reloadList() {}
  // A short notice for the user ("No new file found", a conflict).
  virtual void showNotice(const std::string& /*text*/) {}
  // Whether transfers are running (the network activity indicator).
  virtual void networkActivity(bool /*active*/) {}
  // One line per transfer, deletion or conflict decided or finished
  // ("download a.kdb (Server file is newer)", "uploaded a.kdb", ...).
  virtual void syncEvent(const std::string& /*line*/) {}
};

}  // namespace corvane

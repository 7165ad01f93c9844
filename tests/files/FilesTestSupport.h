#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/KdbEntry.h"
#include "core/KdbFailures.h"
#include "core/KdbGroup.h"
#include "core/KdbTree.h"
#include "files/FileManager.h"
#include "platform/UserDefaults.h"
#include "support/TestFiles.h"

namespace corvane::test {

// A data folder with its own settings store and file manager.
struct Folder {
  TempDir dir;
  std::string data = dir.file("Documents");
  std::string settings = dir.file("settings.plist");
  std::unique_ptr<platform::UserDefaults> store = std::make_unique<platform::UserDefaults>(settings);
  std::shared_ptr<FileManager> manager = std::make_shared<FileManager>(data, *store);

  std::string path(const std::string& name) const { return data + "/" + name; }
  // A second file manager over the same folder and store file, as after a restart.
  void restart() {
    manager.reset();
    store = std::make_unique<platform::UserDefaults>(settings);
    manager = std::make_shared<FileManager>(data, *store);
  }
  // The catalogue as stored on disk.
  std::shared_ptr<KFile> storedRecord(const std::string& name) const {
    platform::UserDefaults fresh(settings);
    return KFileList(fresh).objectForKey(name, false);
  }
  // Copies a fixture (and its key file, as NAME.key) into the folder.
  void addFixture(const std::string& fixture, const std::string& name,
                  const std::optional<std::string>& keyFile = std::nullopt) const {
    std::filesystem::copy_file(fixturesDir() / fixture, path(name), std::filesystem::copy_options::overwrite_existing);
    if (keyFile) {
      std::filesystem::copy_file(fixturesDir() / *keyFile, path(name) + ".key",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
};

// "Name/Reason" of the named failure an action raises, "none" when it raises none.
inline std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const NamedException& e) {
    return e.name() + "/" + e.reason();
  }
  return "none";
}

inline platform::SecretText secret(std::string_view text) { return platform::SecretText(text); }

// Adds an entry with a title and password to a group of the tree.
inline KdbEntry& addEntry(KdbTree& tree, KdbGroup& group, const std::string& title, const std::string& password) {
  auto entry = tree.createEntry(group);
  entry->setEntryName(title);
  entry->setUserName("user of " + title);
  entry->setPassword(platform::SecretText(password));
  KdbEntry& added = *entry;
  group.addEntry(std::move(entry));
  return added;
}

// The first group of the root that holds entries (KDB 1.x keeps entries out of the root).
inline KdbGroup& firstGroup(KdbTree& tree) {
  KdbGroup& root = *tree.getRoot();
  return root.getSubGroups().empty() ? root : *root.getSubGroups().front();
}

inline const KdbEntry* findEntry(const KdbGroup& group, const std::string& title) {
  for (const auto& entry : group.getEntries()) {
    if (entry->getEntryName() == title) return entry.get();
  }
  for (const auto& sub : group.getSubGroups()) {
    if (const KdbEntry* found = findEntry(*sub, title)) return found;
  }
  return nullptr;
}

// The remote-file test server (remote_server.py) serving a folder; stopped with the object.
class RemoteServer {
 public:
  explicit RemoteServer(const std::string& folder) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      std::string script = std::string(CORVANE_SOURCE_DIR) + "/tests/files/remote_server.py";
      ::execl("/usr/bin/python3", "python3", script.c_str(), folder.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    FILE* out = ::fdopen(fds[0], "r");
    if (out && std::fscanf(out, "%d", &port_) != 1) port_ = 0;
    if (out) std::fclose(out);
  }
  ~RemoteServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RemoteServer(const RemoteServer&) = delete;
  RemoteServer& operator=(const RemoteServer&) = delete;
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace corvane::test

#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dropbox/DropboxConfiguration.h"

namespace corvane::test {

// A fresh folder under the temporary directory, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void writeFile(const std::string& path, const std::string& content);
std::optional<std::string> readFile(const std::string& path);
// The names in a folder, sorted, hidden ones included.
std::vector<std::string> folderNames(const std::string& path);

// One logged call to the service (tests/dropbox/dropbox_server.py).
struct LoggedCall {
  std::string method;
  std::string host;  // "api" or "content"
  std::string path;  // decoded
  std::string rawPath;
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> form;
  bool tls = false;
  std::string oauth;  // "valid" or why not
  int status = 0;
  std::string uploadFilename;
};

// The stand-in service on 127.0.0.1 with a certificate authority made for
// the test run, stopped when the object goes away (and in any case after ten
// minutes by itself).
class SubstituteServer {
 public:
  static constexpr char kConsumerKey[] = "corvanetest0key";
  static constexpr char kConsumerSecret[] = "corvanetest0sec";

  SubstituteServer();
  ~SubstituteServer();
  SubstituteServer(const SubstituteServer&) = delete;
  SubstituteServer& operator=(const SubstituteServer&) = delete;

  bool running() const { return pid_ > 0 && apiPort_ > 0; }
  // Hosts, consumer credentials and the authority file for clients.
  DropboxConfiguration configuration() const;
  const std::string& caFile() const;

  // The control panel: acts as the service's operator or as another device.
  void addAccount(const std::string& email, const std::string& password);
  // The file's new revision.
  int64_t write(const std::string& path, const std::string& content);
  bool remove(const std::string& path);
  int64_t move(const std::string& from, const std::string& to);
  void makeFolder(const std::string& path);
  // The file's content and revision; absent when there is no such file.
  std::optional<std::pair<std::string, int64_t>> file(const std::string& path);
  // The next `count` calls whose method matches and whose path contains
  // `pathContains` get the fault: a JSON object with any of "status", "body"
  // (an object), "cut_after" (bytes), "delay" (seconds), "malformed" (true),
  // "extra_items" (a list of metadata objects), "drop_contents" (true).
  void fault(const std::string& method, const std::string& pathContains, const std::string& faultJson, int count = 1);

  std::vector<LoggedCall> calls() const;

 private:
  std::string control(const std::string& command, const std::string& json);

  ScratchFolder folder_;
  pid_t pid_ = -1;
  int apiPort_ = 0;
  int contentPort_ = 0;
  int controlPort_ = 0;
};

// Runs the main run loop until the condition holds or the time is up.
bool runMainLoopUntil(const std::function<bool()>& condition, double seconds = 10);
// Runs the main run loop for a while (to see that nothing more arrives).
void runMainLoopFor(double seconds);

}  // namespace corvane::test

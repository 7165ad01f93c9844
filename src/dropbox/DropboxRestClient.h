#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dropbox/DropboxConfiguration.h"
#include "dropbox/DropboxRequest.h"
#include "dropbox/DropboxRestClientDelegate.h"
#include "dropbox/DropboxSession.h"
#include "dropbox/oauth/URLRequest.h"
#include "platform/SecretText.h"

namespace corvane {

// One asynchronous operation per call of the service's version 0 REST
// interface, every path under the "dropbox" root, every call over HTTPS and
// signed with the session's credentials. Each operation returns at once; its
// outcome reaches the delegate later on the main thread. Releasing the client
// cancels what is in flight, and nothing is reported for it.
//
// A local file takes part in at most one transfer at a time: a second
// download to, or upload from, the same path fails at once (code 1002).
class DropboxRestClient {
 public:
  using Parameters = std::vector<std::pair<std::string, std::string>>;

  explicit DropboxRestClient(std::shared_ptr<DropboxSession> session,
                             DropboxConfiguration configuration = DropboxConfiguration::shared());
  ~DropboxRestClient();
  DropboxRestClient(const DropboxRestClient&) = delete;
  DropboxRestClient& operator=(const DropboxRestClient&) = delete;

  DropboxRestClientDelegate* delegate() const { return delegate_; }
  void setDelegate(DropboxRestClientDelegate* delegate) { delegate_ = delegate; }
  const std::shared_ptr<DropboxSession>& session() const { return session_; }
  const std::string& root() const { return root_; }
  const DropboxConfiguration& configuration() const { return configuration_; }
  size_t requestsInFlight() const { return requests_.size(); }

  void loginWithEmail(const std::string& email, const platform::SecretText& password);
  void createAccount(const std::string& email, const platform::SecretText& password, const std::string& firstName,
                     const std::string& lastName);
  void loadMetadata(const std::string& path) { loadMetadata(path, std::nullopt); }
  void loadMetadata(const std::string& path, const std::optional<std::string>& hash);
  void loadFile(const std::string& path, const std::string& destinationPath);
  void uploadFile(const std::string& filename, const std::string& toPath, const std::string& sourcePath);
  void moveFrom(const std::string& fromPath, const std::string& toPath);
  void deletePath(const std::string& path);
  void createFolder(const std::string& path);
  // Cancels every request in flight; nothing is reported for them.
  void cancelAll();

  // The escaped form of an item path in a URL: every byte but A-Z, a-z,
  // 0-9, "-", ".", "_", "~" and the "/" separators is percent-escaped.
  static std::string escapePath(const std::string& path);
  // A signed request for one call: "protocol://host/0" + escaped path.
  URLRequest requestWithProtocol(const std::string& protocol, const std::string& host, const std::string& path,
                                 const Parameters& parameters, const std::string& method) const;

 private:
  using Handler = DropboxRequest::Handler;
  DropboxRequest& addRequest(URLRequest request, DropboxRequest::UserInfo userInfo);
  void launch(DropboxRequest& request);
  void forget(DropboxRequest& request);
  // Reports a local failure on a later turn, as every outcome is.
  void reportLater(std::function<void(DropboxRestClientDelegate&)> report);
  bool claimLocalPath(const std::string& path);

  void finishedLogin(DropboxRequest& request);
  void finishedMetadata(DropboxRequest& request);
  void finishedDownload(DropboxRequest& request);
  void finishedUpload(DropboxRequest& request);

  std::shared_ptr<DropboxSession> session_;
  DropboxConfiguration configuration_;
  std::string root_ = "dropbox";
  DropboxRestClientDelegate* delegate_ = nullptr;
  std::map<DropboxRequest*, std::unique_ptr<DropboxRequest>> requests_;
  std::set<std::string> busyLocalPaths_;
  // Work handed to other turns or threads holds it weakly and does nothing once the client is gone.
  std::shared_ptr<DropboxRestClient*> self_;
};

}  // namespace corvane

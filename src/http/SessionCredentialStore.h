#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpAuthentication.h"
#include "http/HttpCredentials.h"
#include "http/Url.h"

namespace corvane {

// One record of a process-wide credential store.
struct StoredAuthentication {
  SharedCredentials credentials;                        // "Credentials"
  std::string url;                                      // "URL"
  std::string scheme;                                   // "AuthenticationScheme"
  std::shared_ptr<HttpAuthentication> authentication;  // "Authentication"; none after pre-emptive Basic
  std::optional<std::string> realm;                     // "AuthenticationRealm"
};

// Credentials that worked, kept for the life of the process: one store for
// servers, one for proxies. Each locks itself.
class SessionCredentialStore {
 public:
  static SessionCredentialStore& servers();
  static SessionCredentialStore& proxies();

  // Replaces the record holding the very same credentials object, then appends.
  void store(StoredAuthentication record);
  // Takes out the first record holding that credentials object.
  void remove(const SharedCredentials& credentials);
  // A record for the URL itself, else one for the same scheme, host and port.
  // Once a response came (responseReceived), a record that carries a realm
  // must carry the request's realm.
  std::optional<StoredAuthentication> find(const Url& url, bool responseReceived,
                                           const std::optional<std::string>& realm) const;
  std::vector<StoredAuthentication> records() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<StoredAuthentication> records_;
};

}  // namespace corvane

#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "http/HttpCredentials.h"

namespace corvane {

// The platform's credential storage: credentials kept across runs for a
// protection space (host, port, protocol, realm), in a file readable only by
// its owner. Requests use it only when asked to (useKeychainPersistence).
class PlatformCredentialStore {
 public:
  // The file in use; by default "credentials" under $XDG_DATA_HOME/corvane
  // (or ~/.local/share/corvane).
  static std::string storePath();
  static void setStorePath(const std::string& path);

  static bool saveCredentials(const HttpCredentials& credentials, const std::string& host, int port,
                              const std::string& protocol, const std::optional<std::string>& realm);
  static std::optional<HttpCredentials> savedCredentials(const std::string& host, int port,
                                                         const std::string& protocol,
                                                         const std::optional<std::string>& realm);
  static bool removeCredentials(const std::string& host, int port, const std::string& protocol,
                                const std::optional<std::string>& realm);
};

}  // namespace corvane

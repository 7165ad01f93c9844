#pragma once

#include <optional>
#include <string>

#include "http/Url.h"

namespace corvane {

// The system's proxy settings, which on this platform are the environment's
// http_proxy / https_proxy / all_proxy and no_proxy variables.
class ProxySettings {
 public:
  struct Proxy {
    std::string host;
    int port = 0;
  };
  // The proxy for the URL; nothing for a direct connection.
  static std::optional<Proxy> proxyForUrl(const Url& url);
  // Whether no_proxy exempts the host.
  static bool bypasses(const std::string& host, const std::string& noProxy);
};

}  // namespace corvane

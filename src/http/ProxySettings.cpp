#include "http/ProxySettings.h"

#include <cstdlib>

#include "http/HttpHeaders.h"

namespace corvane {

namespace {

constexpr int kDefaultProxyPort = 1080;

// The lower-case name wins over the upper-case one; a variable set to the empty string counts as
// unset, and a null name is skipped.
std::optional<std::string> environment(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    if (name == nullptr) continue;
    if (const char* value = std::getenv(name); value && *value) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

bool ProxySettings::bypasses(const std::string& host, const std::string& noProxy) {
  std::string h = HttpHeaders::lowercase(host);
  size_t start = 0;
  // Because of <=, an empty entry after a trailing comma gets one more pass, which the blank check
  // then skips.
  while (start <= noProxy.size()) {
    size_t end = noProxy.find(',', start);
    if (end == std::string::npos) end = noProxy.size();
    std::string entry = noProxy.substr(start, end - start);
    auto first = entry.find_first_not_of(" \t");
    auto last = entry.find_last_not_of(" \t");
    start = end + 1;
    if (first == std::string::npos) continue;
    entry = HttpHeaders::lowercase(entry.substr(first, last - first + 1));
    if (entry == "*") return true;
    // A single colon marks a port, which is dropped; an entry with several colons, such as an IPv6
    // address, is kept whole.
    if (auto colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon) entry.erase(colon);
    if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
    if (h == entry || (h.size() > entry.size() && h.ends_with("." + entry))) return true;
  }
  return false;
}

std::optional<ProxySettings::Proxy> ProxySettings::proxyForUrl(const Url& url) {
  if (url.host().empty()) return std::nullopt;
  if (auto noProxy = environment("no_proxy", "NO_PROXY"); noProxy && bypasses(url.host(), *noProxy)) {
    return std::nullopt;
  }
  std::optional<std::string> value;
  // Like other tools, only the lower-case http_proxy counts for http.
  if (url.scheme() == "http") value = environment("http_proxy", nullptr);
  if (url.scheme() == "https") value = environment("https_proxy", "HTTPS_PROXY");
  if (!value) value = environment("all_proxy", "ALL_PROXY");
  if (!value) return std::nullopt;
  std::string text = value->find("://") == std::string::npos ? "http://" + *value : *value;
  auto parsed = Url::parse(text);
  if (!parsed || parsed->host().empty()) return std::nullopt;
  bool explicitPort = text.find(':', text.find("://") + 3) != std::string::npos;
  return Proxy{parsed->host(), explicitPort ? parsed->port() : kDefaultProxyPort};
}

}  // namespace corvane

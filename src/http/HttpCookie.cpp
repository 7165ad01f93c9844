/*
 * Parses one Set-Cookie value into an HttpCookie and tests whether the cookie applies to a URL.
 * Parsing splits the value on ';' and takes name=value from the first piece. It defaults the
 * domain to the request host (host-only) and the path to the directory of the request path, and
 * reads only the Domain, Path and Secure attributes. matches checks the domain, then the path
 * prefix, then https.
 */
#include "http/HttpCookie.h"

#include <vector>

#include "http/HttpHeaders.h"

namespace corvane {

namespace {

std::string trim(const std::string& s) {
  auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<HttpCookie> HttpCookie::fromSetCookie(const std::string& fieldValue, const Url& url) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= lets a trailing ';' yield a final empty piece, and an empty field still yields one
  // piece, so parts is never empty after this loop.
  while (start <= fieldValue.size()) {
    size_t end = fieldValue.find(';', start);
    if (end == std::string::npos) end = fieldValue.size();
    parts.push_back(trim(fieldValue.substr(start, end - start)));
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  auto eq = parts[0].find('=');
  // A first piece without '=', or with an empty name, makes the whole cookie invalid.
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  HttpCookie cookie;
  cookie.name = trim(parts[0].substr(0, eq));
  cookie.value = trim(parts[0].substr(eq + 1));
  cookie.domain = HttpHeaders::lowercase(url.host());
  std::string dir = url.path();
  auto slash = dir.rfind('/');
  // The default path is everything before the last '/': "/a/b/page" gives "/a/b", while "/page" or
  // a path without '/' gives "/".
  cookie.path = slash == std::string::npos || slash == 0 ? "/" : dir.substr(0, slash);
  for (size_t i = 1; i < parts.size(); ++i) {
    auto aeq = parts[i].find('=');
    std::string key = HttpHeaders::lowercase(trim(parts[i].substr(0, aeq)));
    std::string value = aeq == std::string::npos ? "" : trim(parts[i].substr(aeq + 1));
    if (key == "domain" && !value.empty()) {
      // The leading dot is dropped, so ".a.org" and "a.org" are stored alike.
      if (value[0] == '.') value.erase(0, 1);
      value = HttpHeaders::lowercase(value);
      std::string host = HttpHeaders::lowercase(url.host());
      // A server may only set cookies for its own domain.
      if (host != value && !(host.size() > value.size() && host.ends_with("." + value))) return std::nullopt;
      cookie.domain = value;
      // An accepted Domain attribute also lets subdomains of that domain match.
      cookie.hostOnly = false;
    } else if (key == "path" && !value.empty() && value[0] == '/') {
      cookie.path = value;
    } else if (key == "secure") {
      cookie.secure = true;
    }
  }
  return cookie;
}

bool HttpCookie::matches(const Url& url) const {
  std::string host = HttpHeaders::lowercase(url.host());
  bool domainMatches = host == domain || (!hostOnly && host.size() > domain.size() && host.ends_with("." + domain));
  if (!domainMatches) return false;
  const std::string& p = url.path();
  // The path "/a" matches "/a" and "/a/b" but not "/ab"; a path ending in '/' matches any longer
  // path beneath it.
  bool pathMatches = p == path || (p.starts_with(path) && (path.back() == '/' || p[path.size()] == '/'));
  if (!pathMatches) return false;
  // A secure cookie is sent only to https URLs.
  return !secure || url.scheme() == "https";
}

}  // namespace corvane

#pragma once

#include <mutex>
#include <vector>

#include "http/HttpCookie.h"

namespace corvane {

// A process-wide cookie list: the shared cookie storage that requests with
// cookie persistence fill and read, and the list of session cookies. A new
// cookie replaces one with the same name, domain and path.
class CookieStorage {
 public:
  static CookieStorage& shared();
  static CookieStorage& sessionCookies();

  void add(const HttpCookie& cookie);
  std::vector<HttpCookie> cookiesForUrl(const Url& url) const;
  std::vector<HttpCookie> all() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<HttpCookie> cookies_;
};

}  // namespace corvane

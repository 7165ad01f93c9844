/*
 * Two independent process-wide cookie lists, each guarded by its own mutex; readers get copies, so
 * no caller holds a reference into a list.
 */
#include "http/CookieStorage.h"

namespace corvane {

CookieStorage& CookieStorage::shared() {
  static CookieStorage storage;
  return storage;
}

CookieStorage& CookieStorage::sessionCookies() {
  static CookieStorage storage;
  return storage;
}

void CookieStorage::add(const HttpCookie& cookie) {
  std::lock_guard lock(mutex_);
  // Dropping any cookie with the same identity first leaves at most one per identity, the newest
  // at the end.
  std::erase_if(cookies_, [&](const HttpCookie& c) { return c.sameIdentity(cookie); });
  cookies_.push_back(cookie);
}

std::vector<HttpCookie> CookieStorage::cookiesForUrl(const Url& url) const {
  std::lock_guard lock(mutex_);
  std::vector<HttpCookie> found;
  for (const auto& c : cookies_) {
    if (c.matches(url)) found.push_back(c);
  }
  return found;
}

std::vector<HttpCookie> CookieStorage::all() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

void CookieStorage::clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
}

}  // namespace corvane

/*
 * Two process-lifetime stores, one for servers and one for proxies, each guarding its record list
 * with its own mutex in every method. Records are told apart only by their credentials comparing
 * equal.
 */
#include "http/SessionCredentialStore.h"

namespace corvane {

SessionCredentialStore& SessionCredentialStore::servers() {
  static SessionCredentialStore store;
  return store;
}

SessionCredentialStore& SessionCredentialStore::proxies() {
  static SessionCredentialStore store;
  return store;
}

void SessionCredentialStore::store(StoredAuthentication record) {
  std::lock_guard lock(mutex_);
  // Every equal record is removed before the append, so the newest record sits last.
  std::erase_if(records_, [&](const StoredAuthentication& r) { return r.credentials == record.credentials; });
  records_.push_back(std::move(record));
}

void SessionCredentialStore::remove(const SharedCredentials& credentials) {
  std::lock_guard lock(mutex_);
  for (auto it = records_.begin(); it != records_.end(); ++it) {
    if (it->credentials == credentials) {
      records_.erase(it);
      return;
    }
  }
}

std::optional<StoredAuthentication> SessionCredentialStore::find(const Url& url, bool responseReceived,
                                                                 const std::optional<std::string>& realm) const {
  std::lock_guard lock(mutex_);
  auto realmFits = [&](const StoredAuthentication& r) { return !responseReceived || !r.realm || r.realm == realm; };
  // The exact-URL pass runs over all records before the same-server pass, so an exact match wins
  // even when a same-server record comes earlier.
  for (const auto& r : records_) {
    if (r.url == url.string() && realmFits(r)) return r;
  }
  for (const auto& r : records_) {
    // Stored URLs are parsed again on each lookup, and one that no longer parses is skipped.
    auto stored = Url::parse(r.url);
    if (stored && stored->sameServer(url) && realmFits(r)) return r;
  }
  return std::nullopt;
}

std::vector<StoredAuthentication> SessionCredentialStore::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

void SessionCredentialStore::clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
}

}  // namespace corvane

/*
 * Keeps one process-wide list of connection records under one mutex. acquire marks a record busy
 * with a request number and release makes it idle with an expiry; remove and removeUnreleased drop
 * it, and expireIdle and expireAll prune idle ones. Records dropped under the lock go to a local
 * holder that is destroyed after unlocking, so their connections close outside the lock.
 */
#include "http/ConnectionPool.h"

#include <algorithm>

namespace corvane {

ConnectionPool& ConnectionPool::shared() {
  static ConnectionPool pool;
  return pool;
}

// Numbers start at 0 and are unique for the pool's lifetime; acquire stores them to mark a record
// busy.
uint64_t ConnectionPool::nextRequestNumber() {
  std::lock_guard lock(mutex_);
  return nextRequestNumber_++;
}

void ConnectionPool::expireIdle() {
  // Records taken out gather here; the vector outlives the lock's scope, so their connections
  // close after unlocking.
  std::vector<std::shared_ptr<PersistentConnection>> closing;
  {
    std::lock_guard lock(mutex_);
    auto now = platform::Date::now();
    std::erase_if(records_, [&](const std::shared_ptr<PersistentConnection>& r) {
      // Busy records stay whatever their expiry; an idle record goes only once its expiry is
      // strictly in the past.
      if (r->request || r->expires >= now) return false;
      closing.push_back(r);
      return true;
    });
  }
}

std::shared_ptr<PersistentConnection> ConnectionPool::acquire(const Url& url,
                                                              std::shared_ptr<PersistentConnection> held,
                                                              uint64_t requestNumber) {
  // Declared before the lock, so a held record whose last reference this call drops closes after
  // unlocking.
  std::shared_ptr<PersistentConnection> previous;
  std::lock_guard lock(mutex_);
  auto fits = [&](const PersistentConnection& r) {
    return r.host == url.host() && r.scheme == url.scheme() && r.port == url.port();
  };
  if (held) {
    bool inPool = std::find(records_.begin(), records_.end(), held) != records_.end();
    if (inPool && fits(*held)) {
      // A busy record, or an idle one not yet expired, is handed to this request again.
      if (held->request || held->expires >= platform::Date::now()) {
        held->request = requestNumber;
        return held;
      }
      std::erase(records_, held);
    } else if (inPool) {
      held->request.reset();
      if (held->expires == platform::Date::distantFuture()) held->expires = platform::Date::now();
    }
    previous = std::move(held);
  }
  for (auto& r : records_) {
    if (!r->request && fits(*r)) {
      r->request = requestNumber;
      return r;
    }
  }
  // Nothing idle fits: a new record, busy from the start, that only gets an expiry when released.
  auto record = std::make_shared<PersistentConnection>();
  record->id = nextConnectionId_++;
  record->host = url.host();
  record->port = url.port();
  record->scheme = url.scheme();
  record->request = requestNumber;
  record->expires = platform::Date::distantFuture();
  platform::ensureCurlInitialised();
  record->stream.reset(curl_multi_init());
  records_.push_back(record);
  return record;
}

void ConnectionPool::release(const std::shared_ptr<PersistentConnection>& record, double idleLifetimeSeconds) {
  std::lock_guard lock(mutex_);
  record->request.reset();
  record->expires = platform::Date(platform::Date::now().timeIntervalSince1970() + idleLifetimeSeconds);
}

void ConnectionPool::remove(const std::shared_ptr<PersistentConnection>& record) {
  std::lock_guard lock(mutex_);
  std::erase(records_, record);
}

void ConnectionPool::removeUnreleased(const std::shared_ptr<PersistentConnection>& record) {
  // The record's request is read under the pool's lock: another request's
  // thread may be taking the record over.
  std::lock_guard lock(mutex_);
  if (record->request) std::erase(records_, record);
}

void ConnectionPool::expireAll() {
  std::vector<std::shared_ptr<PersistentConnection>> closing;
  std::lock_guard lock(mutex_);
  std::erase_if(records_, [&](const std::shared_ptr<PersistentConnection>& r) {
    if (r->request) return false;
    closing.push_back(r);
    return true;
  });
}

std::vector<ConnectionPool::Snapshot> ConnectionPool::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<Snapshot> result;
  for (const auto& r : records_) {
    result.push_back(Snapshot{r->id, r->host, r->port, r->scheme, r->request.has_value(), r->expires});
  }
  return result;
}

}  // namespace corvane

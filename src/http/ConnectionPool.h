#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/CurlHandles.h"
#include "http/Url.h"
#include "platform/Date.h"

namespace corvane {

// One kept connection: the transport handle that holds it open ("stream"),
// the server it leads to, the request using it and, while idle, its expiry.
struct PersistentConnection {
  uint64_t id = 0;                  // "id"
  std::string host;                 // "host"
  int port = 0;                     // "port"
  std::string scheme;               // "scheme"
  std::optional<uint64_t> request;  // "request": absent while idle
  platform::CurlMulti stream;                 // "stream"
  platform::Date expires;           // "expires"
};

// The process-wide pool of persistent connections. Requests to the same
// scheme, host and port share an idle record; a busy record belongs to one
// request until released.
class ConnectionPool {
 public:
  static ConnectionPool& shared();

  uint64_t nextRequestNumber();
  // Drops idle records whose expiry lies in the past, closing them.
  void expireIdle();
  // The record for the request: the one it holds when that still fits the URL
  // and has not expired, else an idle one for the same server, else a new one.
  std::shared_ptr<PersistentConnection> acquire(const Url& url, std::shared_ptr<PersistentConnection> held,
                                                uint64_t requestNumber);
  // Idle again, kept for the given number of seconds.
  void release(const std::shared_ptr<PersistentConnection>& record, double idleLifetimeSeconds);
  // Out of the pool; its connection closes when the last holder lets go.
  void remove(const std::shared_ptr<PersistentConnection>& record);
  // Out of the pool if no request released it: a request that ends without
  // releasing its record leaves a connection in an unknown state.
  void removeUnreleased(const std::shared_ptr<PersistentConnection>& record);
  // Closes every idle connection.
  void expireAll();

  // What tests inspect: the records' ids, servers and states.
  struct Snapshot {
    uint64_t id;
    std::string host;
    int port;
    std::string scheme;
    bool busy;
    platform::Date expires;
  };
  std::vector<Snapshot> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<PersistentConnection>> records_;
  uint64_t nextConnectionId_ = 0;
  uint64_t nextRequestNumber_ = 0;
};

}  // namespace corvane

#pragma once

#include <netdb.h>

#include <optional>
#include <string>

#include "platform/CHandles.h"

namespace corvane::platform {

// The addresses getaddrinfo() found for a host and service, freed with the
// object. Walk them from first() along ai_next.
class AddressInfo {
 public:
  // Nothing when the name does not resolve; *status then holds
  // getaddrinfo's code (describe it with gai_strerror).
  static std::optional<AddressInfo> resolve(const std::string& host, const std::string& service,
                                            const addrinfo& hints, int* status = nullptr);

  const addrinfo* first() const { return list_.get(); }

 private:
  explicit AddressInfo(addrinfo* list) : list_(list) {}
  UniqueAddrInfo list_;
};

}  // namespace corvane::platform

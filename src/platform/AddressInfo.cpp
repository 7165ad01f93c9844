/*
 * Resolves with getaddrinfo and hands the result list to AddressInfo, which owns it; status, when
 * given, gets the code even on success (0).
 */
#include "platform/AddressInfo.h"

namespace corvane::platform {

std::optional<AddressInfo> AddressInfo::resolve(const std::string& host, const std::string& service,
                                                const addrinfo& hints, int* status) {
  addrinfo* list = nullptr;
  int result = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (status) *status = result;
  if (result != 0) return std::nullopt;
  return AddressInfo(list);
}

}  // namespace corvane::platform

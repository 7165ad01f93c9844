/*
 * Reports Wi-Fi as soon as getifaddrs lists a non-loopback interface that is up, running and has
 * an address. A getifaddrs failure, or no such interface, gives not reachable; WWAN is never
 * returned.
 */
#include "http/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <memory>

namespace corvane {

Reachability::NetworkStatus Reachability::currentReachabilityStatus() const {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return kNotReachable;
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
  for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    unsigned flags = i->ifa_flags;
    if ((flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) && i->ifa_addr != nullptr) {
      return kReachableViaWiFi;
    }
  }
  return kNotReachable;
}

}  // namespace corvane

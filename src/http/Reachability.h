#pragma once

namespace corvane {

// Whether the network can be reached: any interface other than loopback that
// is up and running counts as Wi-Fi. This platform has no mobile network, so
// bandwidth throttling for WWAN never switches on.
class Reachability {
 public:
  enum NetworkStatus { kNotReachable = 0, kReachableViaWiFi = 1, kReachableViaWWAN = 2 };
  static Reachability reachabilityForInternetConnection() { return Reachability(); }
  NetworkStatus currentReachabilityStatus() const;
};

}  // namespace corvane

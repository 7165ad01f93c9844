#pragma once

#include <map>
#include <optional>
#include <string>

namespace corvane {

// Posted with the address dictionary (a std::map<std::string, std::string> in
// the notification's userInfo) once the addresses are known.
inline constexpr const char* kLocalhostAdressesResolvedNotification = "LocalhostAdressesResolved";

// The addresses under which a browser on the network reaches this device.
class LocalhostAddresses {
 public:
  // The key of the public address in the dictionary.
  static constexpr const char* kPublicAddressKey = "www";
  static constexpr double kPublicAddressTimeoutSeconds = 10;

  // Interface name → its IPv4 address in dotted decimal; an interface with
  // several keeps the last one enumerated.
  static std::map<std::string, std::string> interfaceAddresses();
  // The whole body of the echo page at `url` (which answers a plain GET with
  // the caller's public address), trimmed; none when the url is empty or the
  // fetch fails.
  static std::optional<std::string> publicAddress(const std::string& url,
                                                  double timeoutSeconds = kPublicAddressTimeoutSeconds);
  // Collects both (the public address under "www" when it came back) and
  // posts "LocalhostAdressesResolved" from the calling thread. Meant for a
  // worker thread: it blocks on the network.
  static void list(const std::string& publicAddressPage = "");
};

}  // namespace corvane

/*
 * Finds the addresses under which this device can be reached: the IPv4 address of each network
 * interface from getifaddrs, and the public address as returned by an echo page fetched with
 * libcurl. list merges both into one map and posts it through the default notification center, so
 * it blocks for as long as the fetch takes.
 */
#include "webserver/LocalhostAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <memory>

#include "platform/CurlHandles.h"
#include "platform/NotificationCenter.h"

namespace corvane {
namespace {

// An echo page answers with a short address; anything longer is not one.
constexpr size_t kMaxAnswerBytes = 1024;

// Deleter for the unique_ptr, so the interface list is released on every return path.
struct IfAddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// libcurl write callback appending to the string passed as WRITEDATA. Returning a count other than
// the one handed in makes libcurl stop with a write error, so an answer of more than 1024 bytes
// makes perform fail and publicAddress return none.
size_t collect(char* data, size_t size, size_t count, void* userdata) {
  auto* body = static_cast<std::string*>(userdata);
  size_t bytes = size * count;
  if (body->size() + bytes > kMaxAnswerBytes) return 0;  // aborts the transfer
  body->append(data, bytes);
  return bytes;
}

}  // namespace

std::map<std::string, std::string> LocalhostAddresses::interfaceAddresses() {
  std::map<std::string, std::string> addresses;
  ifaddrs* raw = nullptr;
  if (getifaddrs(&raw) != 0) return addresses;
  std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
  for (ifaddrs* entry = raw; entry; entry = entry->ifa_next) {
    // Entries without an address, IPv6 and other families are left out.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name) continue;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
    // A later address of the same interface overwrites the earlier one.
    addresses[entry->ifa_name] = text;
  }
  return addresses;
}

std::optional<std::string> LocalhostAddresses::publicAddress(const std::string& url, double timeoutSeconds) {
  if (url.empty()) return std::nullopt;
  platform::ensureCurlInitialised();
  platform::CurlEasy curl(curl_easy_init());
  if (!curl) return std::nullopt;
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its time-outs, which matters when the call runs on a
  // worker thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // The time-out covers the whole transfer; 10 seconds becomes 10000 ms.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
  // HTTP statuses of 400 and above count as failures, so an error page is never taken for an
  // address.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  if (curl_easy_perform(curl.get()) != CURLE_OK) return std::nullopt;
  size_t first = body.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::nullopt;
  return body.substr(first, body.find_last_not_of(" \t\r\n") - first + 1);
}

void LocalhostAddresses::list(const std::string& publicAddressPage) {
  auto addresses = interfaceAddresses();
  // The public address goes under "www" and replaces an interface of that name if there is one.
  if (auto www = publicAddress(publicAddressPage)) addresses[kPublicAddressKey] = *www;
  platform::NotificationCenter::defaultCenter().postNotificationName(kLocalhostAdressesResolvedNotification, nullptr,
                                                                     addresses);
}

}  // namespace corvane

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace corvane {

class AvahiRunLoopPoll;
class NetService;

// Told on the run loop how a publication went.
class NetServiceDelegate {
 public:
  virtual ~NetServiceDelegate() = default;
  virtual void netServiceDidPublish(NetService& /*service*/) {}
  // errorDict: "NSNetServicesErrorCode" and "NSNetServicesErrorDomain".
  virtual void netServiceDidNotPublish(NetService& /*service*/, const std::map<std::string, std::string>& /*errorDict*/) {}
};

// A Bonjour (DNS-SD) publication of one service through the Avahi daemon. When
// no daemon runs, publishing fails and the delegate hears of it; nothing else
// depends on the publication.
class NetService {
 public:
  static constexpr const char* kErrorCodeKey = "NSNetServicesErrorCode";
  static constexpr const char* kErrorDomainKey = "NSNetServicesErrorDomain";

  NetService(std::string domain, std::string type, std::string name, uint16_t port);
  ~NetService();
  NetService(const NetService&) = delete;
  NetService& operator=(const NetService&) = delete;

  void setDelegate(NetServiceDelegate* delegate) { delegate_ = delegate; }
  const std::string& domain() const { return domain_; }
  const std::string& type() const { return type_; }
  // The name published; differs from the one asked for after a name collision.
  const std::string& name() const { return name_; }
  uint16_t port() const { return port_; }

  void setTXTRecordDictionary(std::map<std::string, std::string> txt);
  // Starts the publication; the outcome reaches the delegate on a later turn.
  void publish();
  void stop();

  struct Avahi;  // the client and entry group, with their callbacks

 private:
  void reportFailure(int avahiError);

  NetServiceDelegate* delegate_ = nullptr;
  std::string domain_, type_, name_;
  uint16_t port_;
  std::map<std::string, std::string> txt_;
  std::unique_ptr<AvahiRunLoopPoll> poll_;
  std::unique_ptr<Avahi> avahi_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace corvane

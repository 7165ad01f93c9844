#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "webserver/DocumentRoot.h"
#include "webserver/HTTPConnection.h"
#include "webserver/NetService.h"
#include "webserver/StreamSocket.h"

namespace corvane {

// A small HTTP/1.1 server on the run loop of the thread that starts it. It
// listens on one port on every IPv4 and IPv6 address, optionally publishes
// itself by Bonjour, and runs one connection (HTTPConnection or a subclass)
// per accepted socket.
class HTTPServer : public StreamSocketDelegate, public NetServiceDelegate {
 public:
  using ConnectionFactory = std::function<std::unique_ptr<HTTPConnection>(std::unique_ptr<StreamSocket>, HTTPServer&)>;

  HTTPServer();
  ~HTTPServer() override;
  HTTPServer(const HTTPServer&) = delete;
  HTTPServer& operator=(const HTTPServer&) = delete;

  // Listens on `port` (0: any free port). Afterwards port() is the port bound,
  // and a later start asks for it again.
  bool start(platform::Error* error = nullptr);
  // Ends the publication, stops listening and closes every connection.
  bool stop();
  bool isRunning() const { return asyncSocket_->isListening(); }

  const DocumentRoot& documentRoot() const { return documentRoot_; }
  void setDocumentRoot(const std::string& path) { documentRoot_ = DocumentRoot(path); }
  // The connection class: TransferConnection and the like.
  template <class Connection>
  void setConnectionClass() {
    connectionFactory_ = [](std::unique_ptr<StreamSocket> socket, HTTPServer& server) {
      return std::make_unique<Connection>(std::move(socket), server);
    };
  }
  void setConnectionFactory(ConnectionFactory factory) { connectionFactory_ = std::move(factory); }

  const std::string& domain() const { return domain_; }
  void setDomain(const std::string& domain) { domain_ = domain; }
  const std::string& type() const { return type_; }
  void setType(const std::string& type) { type_ = type; }
  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  uint16_t port() const { return port_; }
  void setPort(uint16_t port) { port_ = port; }
  const std::map<std::string, std::string>& TXTRecordDictionary() const { return txtRecord_; }
  void setTXTRecordDictionary(const std::map<std::string, std::string>& txt);
  void* delegate() const { return delegate_; }
  void setDelegate(void* delegate) { delegate_ = delegate; }

  // The name the publication ended up with (after collisions), else name().
  std::string publishedName() const;
  size_t numberOfHTTPConnections();

  void didAcceptNewSocket(StreamSocket& socket, std::unique_ptr<StreamSocket> newSocket) override;
  void netServiceDidPublish(NetService& service) override;
  void netServiceDidNotPublish(NetService& service, const std::map<std::string, std::string>& errorDict) override;

  static constexpr const char* kDefaultDomain = "local.";

 private:
  void connectionDidDie(const void* connection);
  void releaseDeadConnections();

  std::unique_ptr<StreamSocket> asyncSocket_;
  void* delegate_ = nullptr;
  DocumentRoot documentRoot_;
  ConnectionFactory connectionFactory_;
  std::unique_ptr<NetService> netService_;
  std::string domain_ = kDefaultDomain;
  std::string type_;
  std::string name_;
  uint16_t port_ = 0;
  std::map<std::string, std::string> txtRecord_;

  std::mutex connectionsLock_;
  std::vector<std::unique_ptr<HTTPConnection>> connections_;
  // Connections that died during this turn; released on the next one.
  std::vector<std::unique_ptr<HTTPConnection>> deadConnections_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace corvane

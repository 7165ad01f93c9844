/*
 * Builds and starts the transfer HTTP server and lists the URLs at which other devices can reach
 * it. Calls go makeServer, then startWithFallback, then addresses with the port the server took.
 */
#include "app/TransferServerSetup.h"

#include "webserver/HTTPServer.h"
#include "webserver/LocalhostAddresses.h"
#include "webserver/TransferConnection.h"

namespace corvane {

std::unique_ptr<HTTPServer> TransferServerSetup::makeServer(const std::string& documentRoot, uint16_t port) {
  auto server = std::make_unique<HTTPServer>();
  server->setType(kBonjourType);
  server->setName(kServerName);
  server->setConnectionClass<TransferConnection>();
  server->setDocumentRoot(documentRoot);
  server->setPort(port);
  return server;
}

bool TransferServerSetup::startWithFallback(HTTPServer& server, uint16_t preferredPort) {
  // With port 8180 this tries 8180 to 8199 in turn. A preferred port of 0 skips straight to any
  // free port.
  for (uint16_t i = 0; i < kPortAttempts && preferredPort != 0; ++i) {
    server.setPort(static_cast<uint16_t>(preferredPort + i));
    if (server.start()) return true;
  }
  server.setPort(0);
  return server.start();
}

std::vector<std::string> TransferServerSetup::addresses(uint16_t port) {
  return addresses(LocalhostAddresses::interfaceAddresses(), port);
}

std::vector<std::string> TransferServerSetup::addresses(const std::map<std::string, std::string>& interfaces,
                                                        uint16_t port) {
  std::vector<std::string> result;
  for (const auto& [interface, address] : interfaces) {
    if (interface == LocalhostAddresses::kPublicAddressKey || address.rfind("127.", 0) == 0) continue;
    result.push_back("http://" + address + ":" + std::to_string(port));
  }
  return result;
}

std::string TransferServerSetup::joined(const std::vector<std::string>& addresses) {
  std::string text;
  // Separates the addresses with ", ", and an empty list gives an empty text.
  for (const auto& a : addresses) text += (text.empty() ? "" : ", ") + a;
  return text;
}

}  // namespace corvane

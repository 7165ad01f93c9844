#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corvane {

class HTTPServer;

// The transfer server as the file list and the transfer screen run it: the
// documents folder as document root, the transfer web application, published
// by Bonjour as "Corvane Server".
class TransferServerSetup {
 public:
  static constexpr char kBonjourType[] = "_http._tcp.";
  static constexpr char kServerName[] = "Corvane Server";
  // The transfer screen's port (the phone's port 180 needs privileges here),
  // and how many ports above it are tried before any free port is taken.
  static constexpr uint16_t kTransferScreenPort = 8180;
  static constexpr uint16_t kPortAttempts = 20;

  static std::unique_ptr<HTTPServer> makeServer(const std::string& documentRoot, uint16_t port);
  // Starts the server on its port, or on one of the next ports, or on any
  // free port; returns whether it listens.
  static bool startWithFallback(HTTPServer& server, uint16_t preferredPort);
  // "http://A.B.C.D:PORT" for every IPv4 address of the network interfaces
  // but the loopback ones, in interface-name order.
  static std::vector<std::string> addresses(uint16_t port);
  // The same from an interface-to-address table (the public address "www" left out).
  static std::vector<std::string> addresses(const std::map<std::string, std::string>& interfaces, uint16_t port);
  static std::string joined(const std::vector<std::string>& addresses);
};

}  // namespace corvane

/*
 * Runs the listening socket and owns every connection. Each accepted socket is wrapped by the
 * connection factory and kept in connections_ under connectionsLock_. When a connection posts its
 * die notification, it is moved to deadConnections_ and destroyed on the next run-loop turn rather
 * than inside its own callback. A successful start can publish the service by Bonjour through
 * NetService. stop, and the destructor through it, withdraw the service, close the listener and
 * destroy all live connections.
 */
#include "webserver/HTTPServer.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace corvane {

namespace {

// Renders an error as "Error Domain=… Code=… "description"", followed by each user-info pair as "
// key=value".
std::string errorText(const platform::Error& error) {
  std::string text = "Error Domain=" + error.domain() + " Code=" + std::to_string(error.code()) + " \"" +
                     error.localizedDescription() + "\"";
  for (const auto& [key, value] : error.userInfo()) text += " " + key + "=" + value;
  return text;
}

// Renders a map as "{ key = "value"; }", keys in map order.
std::string dictionaryText(const std::map<std::string, std::string>& dictionary) {
  std::string text = "{";
  for (const auto& [key, value] : dictionary) text += " " + key + " = \"" + value + "\";";
  return text + " }";
}

}  // namespace

HTTPServer::HTTPServer() : asyncSocket_(std::make_unique<StreamSocket>(this)) {
  // Plain HTTPConnection is the default until setConnectionClass or setConnectionFactory replaces
  // it.
  setConnectionClass<HTTPConnection>();
  platform::NotificationCenter::defaultCenter().addObserver(
      this, kHTTPConnectionDidDieNotification, nullptr,
      [this](const platform::Notification& notification) { connectionDidDie(notification.object); });
}

HTTPServer::~HTTPServer() {
  // The observer is removed before stop() destroys connections, so no die notification reaches
  // this server while it is being torn down.
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  stop();
  deadConnections_.clear();
}

bool HTTPServer::start(platform::Error* error) {
  platform::Error failure;
  if (!asyncSocket_->acceptOnPort(port_, &failure)) {
    platform::logf("Failed to start HTTP Server: %s", errorText(failure).c_str());
    if (error) *error = failure;
    return false;
  }
  // Storing the bound port means a start with port 0 records the port chosen, and a later start
  // asks for that same port.
  port_ = asyncSocket_->localPort();
  platform::logf("Started HTTP server on port %hu", port_);
  // Publishing happens only when a service type was set, and only after listening succeeded.
  if (!type_.empty()) {
    netService_ = std::make_unique<NetService>(domain_, type_, name_, port_);
    netService_->setDelegate(this);
    if (!txtRecord_.empty()) netService_->setTXTRecordDictionary(txtRecord_);
    netService_->publish();
  }
  return true;
}

bool HTTPServer::stop() {
  if (netService_) {
    netService_->stop();
    netService_.reset();
  }
  asyncSocket_->disconnect();
  std::vector<std::unique_ptr<HTTPConnection>> released;
  {
    std::lock_guard<std::mutex> guard(connectionsLock_);
    // The list is swapped out under the lock so that the connection destructors run after it is
    // released.
    released.swap(connections_);
  }
  released.clear();  // each connection closes its socket
  return true;
}

void HTTPServer::setTXTRecordDictionary(const std::map<std::string, std::string>& txt) {
  // An unchanged dictionary returns early and leaves a published record untouched.
  if (txt == txtRecord_) return;
  txtRecord_ = txt;
  if (netService_) netService_->setTXTRecordDictionary(txtRecord_);
}

std::string HTTPServer::publishedName() const { return netService_ ? netService_->name() : name_; }

size_t HTTPServer::numberOfHTTPConnections() {
  std::lock_guard<std::mutex> guard(connectionsLock_);
  return connections_.size();
}

void HTTPServer::didAcceptNewSocket(StreamSocket&, std::unique_ptr<StreamSocket> newSocket) {
  // The factory runs outside the lock; only the push onto connections_ is guarded.
  auto connection = connectionFactory_(std::move(newSocket), *this);
  std::lock_guard<std::mutex> guard(connectionsLock_);
  connections_.push_back(std::move(connection));
}

void HTTPServer::connectionDidDie(const void* connection) {
  std::unique_ptr<HTTPConnection> dead;
  {
    std::lock_guard<std::mutex> guard(connectionsLock_);
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [connection](const auto& c) { return c.get() == connection; });
    // A pointer not in the list, for example one already removed by stop(), is ignored.
    if (it == connections_.end()) return;
    dead = std::move(*it);
    connections_.erase(it);
  }
  // The connection is still inside its own callback; release it on the next turn.
  deadConnections_.push_back(std::move(dead));
  // Only the first death in a turn schedules a release; later ones in the same turn join the same
  // batch.
  if (deadConnections_.size() == 1) {
    // life_ dies with the server, so a release scheduled before destruction finds the weak pointer
    // expired and does nothing.
    std::weak_ptr<int> alive = life_;
    platform::RunLoop::current().performOnNextTurn([this, alive] {
      if (!alive.expired()) releaseDeadConnections();
    });
  }
}

void HTTPServer::releaseDeadConnections() { deadConnections_.clear(); }

void HTTPServer::netServiceDidPublish(NetService& service) {
  platform::logf("Bonjour Service Published: domain(%s) type(%s) name(%s)", service.domain().c_str(),
                 service.type().c_str(), service.name().c_str());
}

void HTTPServer::netServiceDidNotPublish(NetService& service, const std::map<std::string, std::string>& errorDict) {
  platform::logf("Failed to Publish Service: domain(%s) type(%s) name(%s)", service.domain().c_str(),
                 service.type().c_str(), service.name().c_str());
  platform::logf("Error Dict: %s", dictionaryText(errorDict).c_str());
}

}  // namespace corvane

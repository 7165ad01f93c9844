#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/RunLoop.h"

namespace corvane {

// Listens for TCP connections on IPv4 and IPv6 (one port for both) on the
// run loop of the thread that started it, and hands every accepted,
// non-blocking descriptor to its handler. Out of descriptors, it pauses
// briefly instead of spinning.
class SocketListener {
 public:
  // Called on the run loop for each connection; it may close or destroy the listener.
  using AcceptHandler = std::function<void(platform::FileDescriptor connection)>;

  explicit SocketListener(AcceptHandler onAccept) : onAccept_(std::move(onAccept)) {}
  ~SocketListener() { close(); }
  SocketListener(const SocketListener&) = delete;
  SocketListener& operator=(const SocketListener&) = delete;

  // address: empty for any, "localhost"/"loopback" for 127.0.0.1 and ::1, or
  // a host name or numeric address to resolve. Port 0 takes a free port, the
  // same for both families. False (with the error) when nothing listens.
  bool listen(const std::string& address, uint16_t port, platform::Error* error);
  void close();

  bool isListening() const { return socket4_.valid() || socket6_.valid(); }
  uint16_t localPort() const;
  uint16_t localPort6() const;

 private:
  bool createListener(int family, const void* address, size_t addressLength, platform::FileDescriptor& out,
                      platform::Error* error);
  void watch(const platform::FileDescriptor& socket, platform::RunLoop::SourceId& source);
  void readable(int fd, platform::RunLoop::SourceId source);

  AcceptHandler onAccept_;
  platform::FileDescriptor socket4_, socket6_;
  platform::RunLoop::SourceId source4_ = 0, source6_ = 0;
  platform::RunLoop* runLoop_ = nullptr;
  // Held only by this object; callbacks keep a weak reference.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace corvane

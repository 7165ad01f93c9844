#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace corvane {

class StreamSocket;

// What a StreamSocket tells its owner. Every callback is optional and runs on
// the socket's run loop; they come in the order listed.
class StreamSocketDelegate {
 public:
  virtual ~StreamSocketDelegate() = default;

  // A listening socket accepted a connection. The receiver takes the new
  // socket (and sets its delegate); a socket not kept is closed at once.
  virtual void didAcceptNewSocket(StreamSocket& /*socket*/, std::unique_ptr<StreamSocket> /*newSocket*/) {}
  // Before the new socket's streams open; false cancels it (error code 1).
  virtual bool willConnect(StreamSocket& /*socket*/) { return true; }
  virtual void didConnectToHost(StreamSocket& /*socket*/, const std::string& /*host*/, uint16_t /*port*/) {}
  // A read completed; data holds exactly the bytes read.
  virtual void didReadData(StreamSocket& /*socket*/, std::vector<uint8_t> /*data*/, long /*tag*/) {}
  // Bytes arrived for an unfinished read (the count of this pass).
  virtual void didReadPartialDataOfLength(StreamSocket& /*socket*/, size_t /*length*/, long /*tag*/) {}
  virtual void didWriteDataWithTag(StreamSocket& /*socket*/, long /*tag*/) {}
  // The socket is closing because of an error (none when the peer simply
  // ended the stream). Called synchronously, only for an accepted socket.
  virtual void willDisconnectWithError(StreamSocket& /*socket*/, const std::optional<platform::Error>& /*error*/) {}
  // After closing, on the next run-loop turn, only for an accepted socket.
  virtual void didDisconnect(StreamSocket& /*socket*/) {}
};

}  // namespace corvane

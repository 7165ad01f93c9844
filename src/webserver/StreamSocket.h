#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileDescriptor.h"
#include "platform/RunLoop.h"
#include "webserver/PacketQueue.h"
#include "webserver/ReadBuffer.h"
#include "webserver/ReadPacket.h"
#include "webserver/SocketListener.h"
#include "webserver/StreamSocketDelegate.h"
#include "webserver/WritePacket.h"

namespace corvane {

// A TCP socket driven by readiness events on the run loop of the thread that
// uses it: no threads, no blocking calls. In the listener role it accepts
// connections through a SocketListener and hands each to the delegate as a
// connected StreamSocket; in the connected role its owner queues reads and
// writes, each with a tag and a time-out, and learns of their completion
// through the delegate. Queued steps run on a later turn of the run loop, never
// inside the call that queued them. Every failure closes the socket and
// reaches the delegate as willDisconnectWithError() and didDisconnect().
class StreamSocket {
 public:
  static constexpr const char* kErrorDomain = "StreamSocketErrorDomain";
  enum ErrorCode : long {
    kCFSocketError = -1,
    kCanceledError = 1,
    kReadMaxedOutError = 2,
    kReadTimeoutError = 3,
    kWriteTimeoutError = 4,
  };
  // Writes go out in slices of at most this many bytes.
  static constexpr size_t kWriteSliceSize = 4096;
  // Read-ahead and read-all reads take this many bytes at a time.
  static constexpr size_t kReadChunkSize = ReadBuffer::kChunkSize;

  explicit StreamSocket(StreamSocketDelegate* delegate = nullptr, long userData = 0);
  // Closes the socket; no callback is delivered after this.
  ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  StreamSocketDelegate* delegate() const { return delegate_; }
  void setDelegate(StreamSocketDelegate* delegate) { delegate_ = delegate; }
  long userData() const { return userData_; }
  void setUserData(long userData) { userData_ = userData; }

  // Terminator reads then take bytes ahead and keep the surplus for the next read.
  void enablePreBuffering() { readBuffer_.setReadAhead(true); }

  // Listens on every IPv4 and IPv6 address. Port 0 takes a free port, the same
  // for both families. Throws NamedException "StreamSocketException" without a
  // delegate or while already listening or connected.
  bool acceptOnPort(uint16_t port, platform::Error* error = nullptr);
  // address: empty for any, "localhost"/"loopback" for 127.0.0.1 and ::1, or
  // a host name or numeric address to resolve.
  bool acceptOnAddress(const std::string& address, uint16_t port, platform::Error* error = nullptr);

  // Reads up to and including `term`; a cap (maxLength >= 0) bounds the whole
  // read and closes the socket with kReadMaxedOutError when reached without
  // the terminator. A negative timeout means none.
  void readDataToData(std::vector<uint8_t> term, double timeout, long maxLength, long tag);
  void readDataToData(std::vector<uint8_t> term, double timeout, long tag) {
    readDataToData(std::move(term), timeout, -1, tag);
  }
  void readDataToLength(size_t length, double timeout, long tag);
  void readDataWithTimeout(double timeout, long tag);
  void writeData(std::vector<uint8_t> data, double timeout, long tag);
  // Sends `length` bytes of the open file from `offset`, without reading them
  // into memory. The caller keeps the file open until the write is reported
  // or the socket closes. A file that ends early closes the socket.
  void writeFileRegion(int fileDescriptor, uint64_t offset, size_t length, double timeout, long tag);

  void disconnect();
  // Refuses further reads and writes and disconnects once queued writes are sent.
  void disconnectAfterWriting();

  bool isConnected() const { return stream_.valid() && (flags_ & kDidOpenStreams); }
  bool isListening() const { return listener_ && listener_->isListening(); }
  uint16_t localPort() const;
  uint16_t localPort6() const { return listener_ ? listener_->localPort6() : 0; }
  // While closing because of an error: the bytes received but not yet read.
  std::vector<uint8_t> unreadData();

  static const std::vector<uint8_t>& CRLFData();
  static const std::vector<uint8_t>& CRData();
  static const std::vector<uint8_t>& LFData();
  static const std::vector<uint8_t>& ZeroData();

  static platform::Error makeError(ErrorCode code);

 private:
  enum Flag : uint8_t {
    kDidOpenStreams = 0x02,
    kDidStart = 0x04,
    kForbidReadsWrites = 0x08,
    kDisconnectAfterWrites = 0x10,
    kClosingWithError = 0x20,
  };

  platform::RunLoop& loop();
  // Runs a member step on the next turn unless the socket closed or went away.
  void scheduleStep(void (StreamSocket::*step)());
  bool isStale(const std::weak_ptr<int>& alive, uint64_t epoch) const { return alive.expired() || epoch != epoch_; }

  void acceptNewConnection(platform::FileDescriptor connection);
  void attachAcceptedStream(platform::FileDescriptor connection);

  void streamEvents(uint32_t events);
  void streamsOpened();
  void updateInterest();

  void maybeDequeueRead();
  void doBytesAvailable();
  void completeCurrentRead();

  void maybeDequeueWrite();
  void doSendBytes();
  void completeCurrentWrite();

  void closeWithError(const std::optional<platform::Error>& error);
  void close();

  StreamSocketDelegate* delegate_ = nullptr;
  long userData_ = 0;
  uint8_t flags_ = 0;

  std::unique_ptr<SocketListener> listener_;
  platform::FileDescriptor stream_;
  platform::RunLoop::SourceId streamSource_ = 0;
  uint32_t interest_ = 0;
  platform::RunLoop* runLoop_ = nullptr;

  PacketQueue<ReadPacket> reads_;
  ReadBuffer readBuffer_;
  PacketQueue<WritePacket> writes_;

  // Bumped by close(): steps scheduled before it are void.
  uint64_t epoch_ = 0;
  // Held only by this object; callbacks and scheduled steps keep a weak reference.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace corvane

/*
 * Runs one TCP endpoint on a run loop: either a listening socket, whose SocketListener hands each
 * connection to a new StreamSocket the delegate may keep, or a connected stream. Reads and writes
 * queue as packets in reads_ and writes_. Only one of each is current, and starting the next is
 * deferred to a later loop turn through scheduleStep. Reads go through readBuffer_, and writes go
 * through send or sendfile. Delegate callbacks may close or destroy the socket, so after each one
 * the code checks life_ and epoch_ before touching state. closeWithError warns the delegate, and
 * close tears everything down and reports didDisconnect on a later turn.
 */
#include "webserver/StreamSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Log.h"
#include "platform/NamedException.h"

namespace corvane {

using platform::Error;
using platform::RunLoop;

namespace {

constexpr const char* kExceptionName = "StreamSocketException";
constexpr const char* kNoDelegateReason = "Attempting to accept without a delegate. Set a delegate first.";
constexpr const char* kAlreadyAcceptingReason =
    "Attempting to accept while connected or accepting connections. Disconnect first.";
// errno values keep the platform's name for their domain.
constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

Error posixError(int code) { return Error(kPOSIXErrorDomain, code, std::strerror(code)); }

// sendfile() has no MSG_NOSIGNAL: SIGPIPE is held back for the call and a
// signal it raised is taken off the thread again, so a peer that went away is
// an EPIPE error and no signal reaches the program.
ssize_t sendFileWithoutSignal(int socket, int file, off_t offset, size_t length) {
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // Only this thread's mask changes, and the previous mask is restored afterwards whatever
  // sendfile returned.
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  ssize_t n = ::sendfile(socket, file, &offset, length);
  int error = errno;
  if (n < 0 && error == EPIPE) {
    timespec zero{};
    // A zero timeout makes sigtimedwait take a pending SIGPIPE if there is one and return at once
    // if not. Only EINTR repeats it.
    while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // errno is restored because the mask and wait calls may have overwritten it.
  errno = error;
  return n;
}

}  // namespace

StreamSocket::StreamSocket(StreamSocketDelegate* delegate, long userData) : delegate_(delegate), userData_(userData) {}

// The delegate is cleared first, so close sends no callback, since didDisconnect is scheduled only
// when a delegate is set.
StreamSocket::~StreamSocket() {
  delegate_ = nullptr;
  close();
}

const std::vector<uint8_t>& StreamSocket::CRLFData() {
  static const std::vector<uint8_t> data{0x0D, 0x0A};
  return data;
}
const std::vector<uint8_t>& StreamSocket::CRData() {
  static const std::vector<uint8_t> data{0x0D};
  return data;
}
const std::vector<uint8_t>& StreamSocket::LFData() {
  static const std::vector<uint8_t> data{0x0A};
  return data;
}
const std::vector<uint8_t>& StreamSocket::ZeroData() {
  static const std::vector<uint8_t> data{0x00};
  return data;
}

Error StreamSocket::makeError(ErrorCode code) {
  switch (code) {
    case kCanceledError: return Error(kErrorDomain, code, "Connection canceled");
    case kReadMaxedOutError: return Error(kErrorDomain, code, "Read operation reached set maximum length");
    case kReadTimeoutError: return Error(kErrorDomain, code, "Read operation timed out");
    case kWriteTimeoutError: return Error(kErrorDomain, code, "Write operation timed out");
    case kCFSocketError: break;
  }
  return Error(kErrorDomain, kCFSocketError, "General CFSocket error");
}

// Before a start sets runLoop_, steps go to the calling thread's loop.
RunLoop& StreamSocket::loop() { return runLoop_ ? *runLoop_ : RunLoop::current(); }

// The step runs on a later turn only if the object still exists and close has not run since,
// because close bumps epoch_. A step therefore never reaches a later connection.
void StreamSocket::scheduleStep(void (StreamSocket::*step)()) {
  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  loop().performOnNextTurn([this, alive, epoch, step] {
    if (isStale(alive, epoch)) return;
    (this->*step)();
  });
}

// ---- Listening -------------------------------------------------------------

bool StreamSocket::acceptOnPort(uint16_t port, Error* error) { return acceptOnAddress("", port, error); }

bool StreamSocket::acceptOnAddress(const std::string& address, uint16_t port, Error* error) {
  // Both checks throw rather than return false. A failed listen returns false and leaves the
  // socket unstarted.
  if (!delegate_) throw NamedException(kExceptionName, kNoDelegateReason);
  if (isListening() || stream_.valid()) throw NamedException(kExceptionName, kAlreadyAcceptingReason);
  auto listener = std::make_unique<SocketListener>(
      [this](platform::FileDescriptor connection) { acceptNewConnection(std::move(connection)); });
  if (!listener->listen(address, port, error)) return false;
  listener_ = std::move(listener);
  runLoop_ = &RunLoop::current();
  flags_ |= kDidStart;
  return true;
}

void StreamSocket::acceptNewConnection(platform::FileDescriptor connection) {
  auto newSocket = std::make_unique<StreamSocket>(delegate_);
  StreamSocket* accepted = newSocket.get();
  std::weak_ptr<int> acceptedAlive = accepted->life_;
  if (delegate_) delegate_->didAcceptNewSocket(*this, std::move(newSocket));
  // If the delegate did not take ownership, this reset destroys the new socket and its weak copy
  // expires, so the connection is never attached.
  newSocket.reset();
  if (acceptedAlive.expired()) return;  // nobody kept it
  accepted->attachAcceptedStream(std::move(connection));
}

void StreamSocket::attachAcceptedStream(platform::FileDescriptor connection) {
  runLoop_ = &RunLoop::current();
  int one = 1;
  // Header blocks and body slices are separate writes; Nagle's delay would hold them back.
  ::setsockopt(connection.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  stream_ = std::move(connection);
  std::weak_ptr<int> alive = life_;
  // kDidStart is not set yet, so a refusal closes without willDisconnect or didDisconnect
  // callbacks.
  if (delegate_ && !delegate_->willConnect(*this)) {
    if (!alive.expired()) closeWithError(makeError(kCanceledError));
    return;
  }
  // willConnect may have destroyed this socket or closed it.
  if (alive.expired() || !stream_) return;
  // The accepted descriptor is connected already; it reports itself writable
  // on the first turn, which stands for both streams having opened.
  interest_ = RunLoop::kWrite;
  // Interest starts as writable only. The first event opens the streams, after which
  // updateInterest follows the queues.
  streamSource_ = runLoop_->addFileDescriptor(stream_.get(), interest_, [this, alive](uint32_t events) {
    if (!alive.expired()) streamEvents(events);
  });
  flags_ |= kDidStart;
}

// ---- Connected streams -------------------------------------------------------

void StreamSocket::streamEvents(uint32_t events) {
  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  // The first event of any kind completes the opening before any read or write runs.
  if (!(flags_ & kDidOpenStreams)) {
    streamsOpened();
    if (isStale(alive, epoch)) return;
  }
  if (events & (RunLoop::kReadable | RunLoop::kError)) {
    if (reads_.hasCurrent()) {
      doBytesAvailable();
      if (isStale(alive, epoch)) return;
    } else if ((events & RunLoop::kError) && !writes_.hasCurrent()) {
      // An error with nothing pending closes at once, and an SO_ERROR of 0 closes without an
      // error. With a read or write pending, recv or send reports the error instead.
      int code = 0;
      socklen_t length = sizeof code;
      ::getsockopt(stream_.get(), SOL_SOCKET, SO_ERROR, &code, &length);
      closeWithError(code ? std::optional<Error>(posixError(code)) : std::nullopt);
      return;
    }
  }
  if ((events & (RunLoop::kWritable | RunLoop::kError)) && writes_.hasCurrent()) {
    doSendBytes();
    if (isStale(alive, epoch)) return;
  }
  updateInterest();
}

void StreamSocket::streamsOpened() {
  if (flags_ & kDidOpenStreams) return;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  // If the peer address cannot be read, the socket closes with that errno as the error.
  if (::getpeername(stream_.get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    Error error = posixError(errno);
    platform::logf("StreamSocket %p couldn't get socket from streams, %s. Disconnecting.", static_cast<void*>(this),
                   error.localizedDescription().c_str());
    closeWithError(error);
    return;
  }
  // Peers of other families are reported with an empty host and port 0.
  char host[INET6_ADDRSTRLEN] = "";
  uint16_t port = 0;
  if (peer.ss_family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&peer);
    ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
    port = ntohs(a->sin_port);
  } else if (peer.ss_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(&peer);
    ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
    port = ntohs(a->sin6_port);
  }
  // The flag is set before the delegate call, so a re-entrant event does not open twice and queued
  // packets may start.
  flags_ |= kDidOpenStreams;
  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  if (delegate_) delegate_->didConnectToHost(*this, host, port);
  if (isStale(alive, epoch)) return;
  // Packets queued before the opening start here, reads before writes.
  maybeDequeueRead();
  if (isStale(alive, epoch)) return;
  maybeDequeueWrite();
}

void StreamSocket::updateInterest() {
  if (!streamSource_) return;
  uint32_t interest = 0;
  if (!(flags_ & kDidOpenStreams)) {
    interest = RunLoop::kWrite;
  } else {
    if (reads_.hasCurrent()) interest |= RunLoop::kRead;
    if (writes_.hasCurrent()) interest |= RunLoop::kWrite;
  }
  if (interest != interest_) {
    interest_ = interest;
    loop().setInterest(streamSource_, interest);
  }
}

// ---- Reading -------------------------------------------------------------------

void StreamSocket::readDataToData(std::vector<uint8_t> term, double timeout, long maxLength, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  if (term.empty()) return;
  // Invalid requests are dropped silently. For example, maxLength 1 with CRLF could never hold the
  // terminator, so no packet is queued.
  if (maxLength >= 0 && static_cast<size_t>(maxLength) < term.size()) return;
  ReadPacket packet;
  packet.timeout = timeout;
  packet.maxLength = maxLength;
  packet.tag = tag;
  packet.term = std::move(term);
  reads_.push(std::move(packet));
  // Starting waits for a later turn, so a read queued from a delegate callback does not re-enter
  // the current read.
  scheduleStep(&StreamSocket::maybeDequeueRead);
}

void StreamSocket::readDataToLength(size_t length, double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  if (length == 0) return;
  ReadPacket packet;
  // The buffer is sized up front, so bytesToTake asks for exactly the bytes still missing.
  packet.buffer.resize(length);
  packet.timeout = timeout;
  packet.maxLength = static_cast<long>(length);
  packet.tag = tag;
  reads_.push(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueRead);
}

void StreamSocket::readDataWithTimeout(double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  ReadPacket packet;
  packet.timeout = timeout;
  packet.tag = tag;
  packet.readAllAvailableData = true;
  reads_.push(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueRead);
}

void StreamSocket::maybeDequeueRead() {
  // Only one read is current at a time, and none starts before the streams have opened.
  if (reads_.hasCurrent() || !reads_.hasWaiting() || !stream_ || !(flags_ & kDidOpenStreams)) return;
  std::weak_ptr<int> alive = life_;
  reads_.startNext(loop(), [this, alive] {
    // Fired by the packet's timeout; it closes the socket with a read timeout error.
    if (!alive.expired()) closeWithError(makeError(kReadTimeoutError));
  });
  uint64_t epoch = epoch_;
  // Reads at once rather than waiting for an event, because bytes kept back by an earlier read may
  // already complete this packet and no readable event would announce them.
  doBytesAvailable();
  if (!isStale(alive, epoch)) updateInterest();
}

void StreamSocket::doBytesAvailable() {
  if (!reads_.hasCurrent() || !stream_) return;
  ReadPacket& packet = reads_.current();
  int fd = stream_.get();
  ReadBuffer::Outcome outcome =
      readBuffer_.fill(packet, [fd](uint8_t* into, size_t length) { return static_cast<long>(::recv(fd, into, length, 0)); });

  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  // After a completion, the next read starts on a later turn unless the stream ended or failed, in
  // which case the close below follows instead.
  if (outcome.done) {
    completeCurrentRead();
    if (isStale(alive, epoch)) return;
    if (!outcome.error && !outcome.endOfStream) scheduleStep(&StreamSocket::maybeDequeueRead);
  } else if (outcome.maxedOut) {
    closeWithError(makeError(kReadMaxedOutError));
    return;
  } else if (outcome.bytesRead > 0) {
    // Progress without completion is reported as a partial read.
    if (delegate_) delegate_->didReadPartialDataOfLength(*this, outcome.bytesRead, packet.tag);
    if (isStale(alive, epoch)) return;
  }
  // This is reached after a completed read too. For example, a read-all packet that got 10 bytes
  // before end of stream delivers them, then closes with no error.
  if (outcome.error) {
    closeWithError(posixError(*outcome.error));
  } else if (outcome.endOfStream) {
    closeWithError(std::nullopt);
  }
}

void StreamSocket::completeCurrentRead() {
  if (!reads_.hasCurrent()) {
    throw NamedException(kExceptionName, "Trying to complete current read when there is no current read.");
  }
  ReadPacket packet = reads_.finishCurrent(loop());
  // Trims the unused tail, since read-all and terminator buffers grow by whole takes.
  packet.buffer.resize(packet.bytesDone);
  if (delegate_) delegate_->didReadData(*this, std::move(packet.buffer), packet.tag);
}

// ---- Writing -------------------------------------------------------------------

void StreamSocket::writeData(std::vector<uint8_t> data, double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  if (data.empty()) return;
  WritePacket packet;
  packet.buffer = std::move(data);
  packet.timeout = timeout;
  packet.tag = tag;
  writes_.push(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueWrite);
}

// Only the descriptor number is queued and it is used at send time, so it must stay open until the
// write completes.
void StreamSocket::writeFileRegion(int fileDescriptor, uint64_t offset, size_t length, double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  if (length == 0 || fileDescriptor < 0) return;
  WritePacket packet;
  packet.fileDescriptor = fileDescriptor;
  packet.fileOffset = offset;
  packet.fileLength = length;
  packet.timeout = timeout;
  packet.tag = tag;
  writes_.push(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueWrite);
}

void StreamSocket::maybeDequeueWrite() {
  if (writes_.hasCurrent() || !writes_.hasWaiting() || !stream_ || !(flags_ & kDidOpenStreams)) return;
  std::weak_ptr<int> alive = life_;
  writes_.startNext(loop(), [this, alive] {
    if (!alive.expired()) closeWithError(makeError(kWriteTimeoutError));
  });
  uint64_t epoch = epoch_;
  doSendBytes();
  if (!isStale(alive, epoch)) updateInterest();
}

void StreamSocket::doSendBytes() {
  // Each pass sends one slice or one file piece. The loop ends when the kernel would block, on an
  // error, or after one packet completes.
  while (writes_.hasCurrent() && stream_) {
    WritePacket& packet = writes_.current();
    ssize_t n;
    if (packet.fileDescriptor >= 0) {
      off_t offset = static_cast<off_t>(packet.fileOffset + packet.bytesDone);
      n = sendFileWithoutSignal(stream_.get(), packet.fileDescriptor, offset, packet.fileLength - packet.bytesDone);
      if (n == 0) {
        closeWithError(posixError(EIO));  // the file ended before the region did
        return;
      }
    } else {
      size_t slice = std::min(packet.buffer.size() - packet.bytesDone, kWriteSliceSize);
      // Slices of one write (or of queued writes) are marked as having more to
      // follow, so the kernel joins them into full segments instead of sending
      // each slice as a packet of its own.
      bool more = packet.bytesDone + slice < packet.buffer.size() || writes_.hasWaiting();
      n = ::send(stream_.get(), packet.buffer.data() + packet.bytesDone, slice, MSG_NOSIGNAL | (more ? MSG_MORE : 0));
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      closeWithError(posixError(errno));
      return;
    }
    packet.bytesDone += static_cast<size_t>(n);
    if (packet.bytesDone < packet.length()) continue;

    std::weak_ptr<int> alive = life_;
    uint64_t epoch = epoch_;
    completeCurrentWrite();
    if (isStale(alive, epoch)) return;
    // With disconnectAfterWriting set and no writes left, disconnect follows on a later turn.
    // Otherwise the next queued write starts then.
    if ((flags_ & kDisconnectAfterWrites) && !writes_.hasCurrent() && !writes_.hasWaiting()) {
      scheduleStep(&StreamSocket::disconnect);
    } else {
      scheduleStep(&StreamSocket::maybeDequeueWrite);
    }
    return;
  }
}

void StreamSocket::completeCurrentWrite() {
  if (!writes_.hasCurrent()) {
    throw NamedException(kExceptionName, "Trying to complete current write when there is no current write.");
  }
  long tag = writes_.finishCurrent(loop()).tag;
  if (delegate_) delegate_->didWriteDataWithTag(*this, tag);
}

// ---- Closing -------------------------------------------------------------------

void StreamSocket::disconnectAfterWriting() {
  // New reads and writes are refused from now on, while writes already queued still drain before
  // the disconnect.
  flags_ |= kForbidReadsWrites | kDisconnectAfterWrites;
  if (!writes_.hasCurrent() && !writes_.hasWaiting()) scheduleStep(&StreamSocket::disconnect);
}

void StreamSocket::disconnect() { close(); }

void StreamSocket::closeWithError(const std::optional<Error>& error) {
  // Marks the socket as closing so unreadData can return leftover bytes during the warning.
  flags_ |= kClosingWithError;
  if (flags_ & kDidStart) {
    // What the current read already holds becomes unread data again.
    if (reads_.hasCurrent() && reads_.current().bytesDone > 0) {
      const ReadPacket& packet = reads_.current();
      readBuffer_.putBack(std::span<const uint8_t>(packet.buffer.data(), packet.bytesDone));
    }
    // Waiting packets are dropped before the delegate is warned. The current ones are cleared
    // later by close.
    reads_.clearWaiting();
    writes_.clearWaiting();
    std::weak_ptr<int> alive = life_;
    // Only a started socket warns its delegate, which may call unreadData or destroy this object.
    if (delegate_) delegate_->willDisconnectWithError(*this, error);
    if (alive.expired()) return;
  }
  close();
}

std::vector<uint8_t> StreamSocket::unreadData() {
  // Returns empty except while closing with an error and with the descriptor still open.
  if (!(flags_ & kClosingWithError) || !stream_) return {};
  uint8_t chunk[kReadChunkSize];
  // Drains what the kernel already holds without blocking, appending it after any bytes put back
  // from the current read.
  while (true) {
    ssize_t n = ::recv(stream_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    readBuffer_.append(std::span<const uint8_t>(chunk, static_cast<size_t>(n)));
  }
  auto unread = readBuffer_.unread();
  return std::vector<uint8_t>(unread.begin(), unread.end());
}

void StreamSocket::close() {
  bool wasStarted = flags_ & kDidStart;
  RunLoop* runLoop = runLoop_;
  if (runLoop && streamSource_) runLoop->removeFileDescriptor(streamSource_);
  streamSource_ = 0;
  interest_ = 0;
  reads_.clear(runLoop);
  writes_.clear(runLoop);
  readBuffer_.clear();
  // Bumping epoch_ makes every step scheduled before this close skip itself.
  ++epoch_;
  stream_.reset();
  if (listener_) listener_->close();
  listener_.reset();
  runLoop_ = nullptr;
  flags_ = 0;

  // didDisconnect comes on a later turn, and only for a socket that had started and had a run
  // loop, and only if a delegate is still set when it fires.
  if (wasStarted && runLoop && delegate_) {
    std::weak_ptr<int> alive = life_;
    runLoop->performOnNextTurn([this, alive] {
      if (!alive.expired() && delegate_) delegate_->didDisconnect(*this);
    });
  }
}

uint16_t StreamSocket::localPort() const {
  // A listening socket reports its listener's port, and a connected one its own local port.
  // Otherwise the result is 0.
  if (listener_) return listener_->localPort();
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!stream_ || ::getsockname(stream_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

}  // namespace corvane

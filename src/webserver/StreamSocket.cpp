#include "webserver/StreamSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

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
constexpr const char* kNetDBErrorDomain = "kCFStreamErrorDomainNetDB";

// Listening sockets accept at most this many connections per event, so one
// busy listener does not starve the other sources of the loop.
constexpr int kMaxAcceptsPerEvent = 64;
// After running out of descriptors the listener pauses this long.
constexpr double kAcceptPauseSeconds = 0.1;

// Name resolution for a listen address is serialised process-wide.
std::mutex& resolverLock() {
  static std::mutex lock;
  return lock;
}

// errno values keep the platform's name for their domain.
constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

Error posixError(int code) { return Error(kPOSIXErrorDomain, code, std::strerror(code)); }

Error socketFailure(int code) {
  Error general = StreamSocket::makeError(StreamSocket::kCFSocketError);
  return Error(general.domain(), general.code(), general.localizedDescription(), {{"reason", std::strerror(code)}});
}

// sendfile() has no MSG_NOSIGNAL: SIGPIPE is held back for the call and a
// signal it raised is taken off the thread again, so a peer that went away is
// an EPIPE error and no signal reaches the program.
ssize_t sendFileWithoutSignal(int socket, int file, off_t offset, size_t length) {
  sigset_t pipe, previous;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &previous);
  ssize_t n = ::sendfile(socket, file, &offset, length);
  int error = errno;
  if (n < 0 && error == EPIPE) {
    timespec zero{};
    while (sigtimedwait(&pipe, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

}  // namespace

StreamSocket::StreamSocket(StreamSocketDelegate* delegate, long userData) : delegate_(delegate), userData_(userData) {}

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

RunLoop& StreamSocket::loop() { return runLoop_ ? *runLoop_ : RunLoop::current(); }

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
  if (!delegate_) throw NamedException(kExceptionName, kNoDelegateReason);
  if (isListening() || stream_.valid()) throw NamedException(kExceptionName, kAlreadyAcceptingReason);

  sockaddr_in address4{};
  sockaddr_in6 address6{};
  bool has4 = false, has6 = false;
  address4.sin_family = AF_INET;
  address4.sin_port = htons(port);
  address6.sin6_family = AF_INET6;
  address6.sin6_port = htons(port);
  if (address.empty()) {
    address4.sin_addr.s_addr = htonl(INADDR_ANY);
    address6.sin6_addr = in6addr_any;
    has4 = has6 = true;
  } else if (address == "localhost" || address == "loopback") {
    address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address6.sin6_addr = in6addr_loopback;
    has4 = has6 = true;
  } else {
    std::lock_guard<std::mutex> guard(resolverLock());
    addrinfo hints{};
    hints.ai_family = PF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* results = nullptr;
    std::string service = std::to_string(port);
    int status = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &results);
    if (status != 0) {
      if (error) *error = Error(kNetDBErrorDomain, status, ::gai_strerror(status));
      return false;
    }
    for (addrinfo* r = results; r; r = r->ai_next) {
      if (r->ai_family == AF_INET && !has4) {
        std::memcpy(&address4, r->ai_addr, sizeof address4);
        has4 = true;
      } else if (r->ai_family == AF_INET6 && !has6) {
        std::memcpy(&address6, r->ai_addr, sizeof address6);
        has6 = true;
      }
    }
    ::freeaddrinfo(results);
  }

  platform::FileDescriptor socket4, socket6;
  if (has4 && !createListener(AF_INET, &address4, sizeof address4, socket4, error)) return false;
  if (has6) {
    // A missing IPv6 stack is tolerated.
    platform::FileDescriptor probe(::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (probe) {
      probe.reset();
      if (port == 0 && socket4) {
        // Both families share the port the system chose for IPv4.
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        ::getsockname(socket4.get(), reinterpret_cast<sockaddr*>(&bound), &length);
        address6.sin6_port = bound.sin_port;
      }
      if (!createListener(AF_INET6, &address6, sizeof address6, socket6, error)) return false;
    } else if (!socket4) {
      if (error) *error = socketFailure(errno);
      return false;
    }
  }

  runLoop_ = &RunLoop::current();
  socket4_ = std::move(socket4);
  socket6_ = std::move(socket6);
  std::weak_ptr<int> alive = life_;
  if (socket4_) {
    int fd = socket4_.get();
    source4_ = runLoop_->addFileDescriptor(fd, RunLoop::kRead, [this, alive, fd](uint32_t) {
      if (!alive.expired()) listenerReadable(fd, source4_);
    });
  }
  if (socket6_) {
    int fd = socket6_.get();
    source6_ = runLoop_->addFileDescriptor(fd, RunLoop::kRead, [this, alive, fd](uint32_t) {
      if (!alive.expired()) listenerReadable(fd, source6_);
    });
  }
  flags_ |= kDidStart;
  return true;
}

bool StreamSocket::createListener(int family, const void* address, size_t addressLength,
                                  platform::FileDescriptor& out, Error* error) {
  platform::FileDescriptor fd(::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  int one = 1;
  bool ok = fd.valid() && ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0;
  // The IPv6 listener takes IPv6 only, so the IPv4 one can share its port.
  if (ok && family == AF_INET6) ok = ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) == 0;
  ok = ok && ::bind(fd.get(), static_cast<const sockaddr*>(address), static_cast<socklen_t>(addressLength)) == 0;
  ok = ok && ::listen(fd.get(), SOMAXCONN) == 0;
  if (!ok) {
    if (error) *error = socketFailure(errno);
    return false;
  }
  out = std::move(fd);
  return true;
}

void StreamSocket::listenerReadable(int fd, RunLoop::SourceId source) {
  std::weak_ptr<int> alive = life_;
  for (int i = 0; i < kMaxAcceptsPerEvent; ++i) {
    int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the listener stays readable, so pause it rather than spin.
        platform::logf("StreamSocket %p couldn't accept: %s", static_cast<void*>(this), std::strerror(errno));
        loop().setInterest(source, 0);
        loop().addTimer(kAcceptPauseSeconds, false, [this, alive, source] {
          if (!alive.expired() && isListening()) loop().setInterest(source, RunLoop::kRead);
        });
      }
      return;
    }
    acceptNewConnection(platform::FileDescriptor(connection));
    if (alive.expired() || !isListening()) return;
  }
}

void StreamSocket::acceptNewConnection(platform::FileDescriptor connection) {
  auto newSocket = std::make_unique<StreamSocket>(delegate_);
  StreamSocket* accepted = newSocket.get();
  std::weak_ptr<int> acceptedAlive = accepted->life_;
  if (delegate_) delegate_->didAcceptNewSocket(*this, std::move(newSocket));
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
  if (delegate_ && !delegate_->willConnect(*this)) {
    if (!alive.expired()) closeWithError(makeError(kCanceledError));
    return;
  }
  if (alive.expired() || !stream_) return;
  // The accepted descriptor is connected already; it reports itself writable
  // on the first turn, which stands for both streams having opened.
  interest_ = RunLoop::kWrite;
  streamSource_ = runLoop_->addFileDescriptor(stream_.get(), interest_, [this, alive](uint32_t events) {
    if (!alive.expired()) streamEvents(events);
  });
  flags_ |= kDidStart;
}

// ---- Connected streams -------------------------------------------------------

void StreamSocket::streamEvents(uint32_t events) {
  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  if (!(flags_ & kDidOpenStreams)) {
    streamsOpened();
    if (isStale(alive, epoch)) return;
  }
  if (events & (RunLoop::kReadable | RunLoop::kError)) {
    if (currentRead_) {
      doBytesAvailable();
      if (isStale(alive, epoch)) return;
    } else if ((events & RunLoop::kError) && !currentWrite_) {
      int code = 0;
      socklen_t length = sizeof code;
      ::getsockopt(stream_.get(), SOL_SOCKET, SO_ERROR, &code, &length);
      closeWithError(code ? std::optional<Error>(posixError(code)) : std::nullopt);
      return;
    }
  }
  if ((events & (RunLoop::kWritable | RunLoop::kError)) && currentWrite_) {
    doSendBytes();
    if (isStale(alive, epoch)) return;
  }
  updateInterest();
}

void StreamSocket::streamsOpened() {
  if (flags_ & kDidOpenStreams) return;
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(stream_.get(), reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    Error error = posixError(errno);
    platform::logf("StreamSocket %p couldn't get socket from streams, %s. Disconnecting.", static_cast<void*>(this),
                   error.localizedDescription().c_str());
    closeWithError(error);
    return;
  }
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
  flags_ |= kDidOpenStreams;
  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  if (delegate_) delegate_->didConnectToHost(*this, host, port);
  if (isStale(alive, epoch)) return;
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
    if (currentRead_) interest |= RunLoop::kRead;
    if (currentWrite_) interest |= RunLoop::kWrite;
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
  if (maxLength >= 0 && static_cast<size_t>(maxLength) < term.size()) return;
  ReadPacket packet;
  packet.timeout = timeout;
  packet.maxLength = maxLength;
  packet.tag = tag;
  packet.term = std::move(term);
  packet.serial = nextSerial_++;
  readQueue_.push_back(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueRead);
}

void StreamSocket::readDataToLength(size_t length, double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  if (length == 0) return;
  ReadPacket packet;
  packet.buffer.resize(length);
  packet.timeout = timeout;
  packet.maxLength = static_cast<long>(length);
  packet.tag = tag;
  packet.serial = nextSerial_++;
  readQueue_.push_back(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueRead);
}

void StreamSocket::readDataWithTimeout(double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  ReadPacket packet;
  packet.timeout = timeout;
  packet.tag = tag;
  packet.readAllAvailableData = true;
  packet.serial = nextSerial_++;
  readQueue_.push_back(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueRead);
}

void StreamSocket::maybeDequeueRead() {
  if (currentRead_ || readQueue_.empty() || !stream_ || !(flags_ & kDidOpenStreams)) return;
  currentRead_ = std::move(readQueue_.front());
  readQueue_.pop_front();
  if (currentRead_->timeout >= 0) {
    std::weak_ptr<int> alive = life_;
    uint64_t serial = currentRead_->serial;
    readTimer_ = loop().addTimer(currentRead_->timeout, false, [this, alive, serial] {
      if (!alive.expired()) readTimedOut(serial);
    });
  }
  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  doBytesAvailable();
  if (!isStale(alive, epoch)) updateInterest();
}

size_t StreamSocket::bytesToTake(const ReadPacket& packet, size_t partialAvailable) const {
  if (packet.readAllAvailableData) return kReadChunkSize;
  if (packet.term.empty()) return packet.buffer.size() - packet.bytesDone;
  size_t room = SIZE_MAX;
  if (packet.maxLength > 0) room = static_cast<size_t>(packet.maxLength) - packet.bytesDone;
  if (flags_ & kEnablePreBuffering) {
    // Read ahead: the surplus after the terminator goes back to the partial buffer.
    return std::min(partialAvailable > 0 ? partialAvailable : kReadChunkSize, room);
  }
  // The fewest bytes that could complete the terminator.
  const auto& term = packet.term;
  size_t overlap = 0;
  for (size_t k = std::min(term.size() - 1, packet.bytesDone); k > 0; --k) {
    if (std::equal(term.begin(), term.begin() + static_cast<long>(k),
                   packet.buffer.begin() + static_cast<long>(packet.bytesDone - k))) {
      overlap = k;
      break;
    }
  }
  return std::min(term.size() - overlap, room);
}

void StreamSocket::doBytesAvailable() {
  if (!currentRead_ || !stream_) return;
  ReadPacket& packet = *currentRead_;
  const bool preBuffering = flags_ & kEnablePreBuffering;
  bool done = false, maxedOut = false, endOfStream = false;
  std::optional<Error> streamError;
  size_t totalBytesRead = 0;

  while (!done && !maxedOut && !endOfStream && !streamError) {
    if (partialReadOffset_ == partialReadBuffer_.size()) {
      partialReadBuffer_.clear();
      partialReadOffset_ = 0;
    }
    size_t partialAvailable = partialReadBuffer_.size() - partialReadOffset_;
    size_t want = bytesToTake(packet, partialAvailable);
    if (want == 0) break;
    if (packet.buffer.size() < packet.bytesDone + want) packet.buffer.resize(packet.bytesDone + want);
    uint8_t* into = packet.buffer.data() + packet.bytesDone;

    size_t got = 0;
    bool fromPartial = partialAvailable > 0;
    if (fromPartial) {
      got = std::min(want, partialAvailable);
      std::memcpy(into, partialReadBuffer_.data() + partialReadOffset_, got);
      partialReadOffset_ += got;
    } else {
      ssize_t n = ::recv(stream_.get(), into, want, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) streamError = posixError(errno);
        break;
      }
      if (n == 0) {
        endOfStream = true;
        break;
      }
      got = static_cast<size_t>(n);
    }
    size_t before = packet.bytesDone;
    packet.bytesDone += got;
    totalBytesRead += got;

    if (packet.readAllAvailableData) {
      // Finishes after the loop, once the stream has nothing more.
    } else if (packet.term.empty()) {
      done = packet.bytesDone == packet.buffer.size();
    } else if (preBuffering) {
      // Search the bytes just taken, starting early enough to catch a terminator split across takes.
      const auto& term = packet.term;
      size_t from = before >= term.size() - 1 ? before - (term.size() - 1) : 0;
      auto first = packet.buffer.begin() + static_cast<long>(from);
      auto last = packet.buffer.begin() + static_cast<long>(packet.bytesDone);
      auto found = std::search(first, last, term.begin(), term.end());
      if (found != last) {
        size_t end = static_cast<size_t>(found - packet.buffer.begin()) + term.size();
        size_t surplus = packet.bytesDone - end;
        if (surplus > 0) {
          if (fromPartial) {
            partialReadOffset_ -= surplus;
          } else {
            partialReadBuffer_.assign(packet.buffer.begin() + static_cast<long>(end), last);
            partialReadOffset_ = 0;
          }
        }
        packet.bytesDone = end;
        done = true;
      }
    } else {
      done = packet.bytesDone >= packet.term.size() &&
             std::equal(packet.term.begin(), packet.term.end(),
                        packet.buffer.begin() + static_cast<long>(packet.bytesDone - packet.term.size()));
    }
    if (!done && packet.maxLength >= 0 && packet.bytesDone >= static_cast<size_t>(packet.maxLength) &&
        !packet.readAllAvailableData)
      maxedOut = true;
  }
  if (packet.readAllAvailableData && totalBytesRead > 0) done = true;

  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  if (done) {
    completeCurrentRead();
    if (isStale(alive, epoch)) return;
    if (!streamError && !endOfStream) scheduleStep(&StreamSocket::maybeDequeueRead);
  } else if (maxedOut) {
    closeWithError(makeError(kReadMaxedOutError));
    return;
  } else if (totalBytesRead > 0) {
    if (delegate_) delegate_->didReadPartialDataOfLength(*this, totalBytesRead, packet.tag);
    if (isStale(alive, epoch)) return;
  }
  if (streamError) {
    closeWithError(streamError);
  } else if (endOfStream) {
    closeWithError(std::nullopt);
  }
}

void StreamSocket::completeCurrentRead() {
  if (!currentRead_) throw NamedException(kExceptionName, "Trying to complete current read when there is no current read.");
  ReadPacket packet = std::move(*currentRead_);
  currentRead_.reset();
  if (readTimer_) loop().cancelTimer(readTimer_);
  readTimer_ = 0;
  packet.buffer.resize(packet.bytesDone);
  if (delegate_) delegate_->didReadData(*this, std::move(packet.buffer), packet.tag);
}

void StreamSocket::readTimedOut(uint64_t serial) {
  readTimer_ = 0;
  if (!currentRead_ || currentRead_->serial != serial) return;
  closeWithError(makeError(kReadTimeoutError));
}

// ---- Writing -------------------------------------------------------------------

void StreamSocket::writeData(std::vector<uint8_t> data, double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  if (data.empty()) return;
  WritePacket packet;
  packet.buffer = std::move(data);
  packet.timeout = timeout;
  packet.tag = tag;
  packet.serial = nextSerial_++;
  writeQueue_.push_back(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueWrite);
}

void StreamSocket::writeFileRegion(int fileDescriptor, uint64_t offset, size_t length, double timeout, long tag) {
  if (flags_ & kForbidReadsWrites) return;
  if (length == 0 || fileDescriptor < 0) return;
  WritePacket packet;
  packet.fileDescriptor = fileDescriptor;
  packet.fileOffset = offset;
  packet.fileLength = length;
  packet.timeout = timeout;
  packet.tag = tag;
  packet.serial = nextSerial_++;
  writeQueue_.push_back(std::move(packet));
  scheduleStep(&StreamSocket::maybeDequeueWrite);
}

void StreamSocket::maybeDequeueWrite() {
  if (currentWrite_ || writeQueue_.empty() || !stream_ || !(flags_ & kDidOpenStreams)) return;
  currentWrite_ = std::move(writeQueue_.front());
  writeQueue_.pop_front();
  if (currentWrite_->timeout >= 0) {
    std::weak_ptr<int> alive = life_;
    uint64_t serial = currentWrite_->serial;
    writeTimer_ = loop().addTimer(currentWrite_->timeout, false, [this, alive, serial] {
      if (!alive.expired()) writeTimedOut(serial);
    });
  }
  std::weak_ptr<int> alive = life_;
  uint64_t epoch = epoch_;
  doSendBytes();
  if (!isStale(alive, epoch)) updateInterest();
}

void StreamSocket::doSendBytes() {
  while (currentWrite_ && stream_) {
    WritePacket& packet = *currentWrite_;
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
      bool more = packet.bytesDone + slice < packet.buffer.size() || !writeQueue_.empty();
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
    if ((flags_ & kDisconnectAfterWrites) && !currentWrite_ && writeQueue_.empty()) {
      scheduleStep(&StreamSocket::disconnect);
    } else {
      scheduleStep(&StreamSocket::maybeDequeueWrite);
    }
    return;
  }
}

void StreamSocket::completeCurrentWrite() {
  if (!currentWrite_)
    throw NamedException(kExceptionName, "Trying to complete current write when there is no current write.");
  long tag = currentWrite_->tag;
  currentWrite_.reset();
  if (writeTimer_) loop().cancelTimer(writeTimer_);
  writeTimer_ = 0;
  if (delegate_) delegate_->didWriteDataWithTag(*this, tag);
}

void StreamSocket::writeTimedOut(uint64_t serial) {
  writeTimer_ = 0;
  if (!currentWrite_ || currentWrite_->serial != serial) return;
  closeWithError(makeError(kWriteTimeoutError));
}

// ---- Closing -------------------------------------------------------------------

void StreamSocket::disconnectAfterWriting() {
  flags_ |= kForbidReadsWrites | kDisconnectAfterWrites;
  if (!currentWrite_ && writeQueue_.empty()) scheduleStep(&StreamSocket::disconnect);
}

void StreamSocket::disconnect() { close(); }

void StreamSocket::closeWithError(const std::optional<Error>& error) {
  flags_ |= kClosingWithError;
  if (flags_ & kDidStart) {
    // What the current read already holds becomes unread data again.
    if (currentRead_ && currentRead_->bytesDone > 0) {
      std::vector<uint8_t> unread(currentRead_->buffer.begin(),
                                  currentRead_->buffer.begin() + static_cast<long>(currentRead_->bytesDone));
      unread.insert(unread.end(), partialReadBuffer_.begin() + static_cast<long>(partialReadOffset_),
                    partialReadBuffer_.end());
      partialReadBuffer_ = std::move(unread);
      partialReadOffset_ = 0;
    }
    readQueue_.clear();
    writeQueue_.clear();
    std::weak_ptr<int> alive = life_;
    if (delegate_) delegate_->willDisconnectWithError(*this, error);
    if (alive.expired()) return;
  }
  close();
}

std::vector<uint8_t> StreamSocket::unreadData() {
  if (!(flags_ & kClosingWithError) || !stream_) return {};
  uint8_t chunk[kReadChunkSize];
  while (true) {
    ssize_t n = ::recv(stream_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    partialReadBuffer_.insert(partialReadBuffer_.end(), chunk, chunk + n);
  }
  return std::vector<uint8_t>(partialReadBuffer_.begin() + static_cast<long>(partialReadOffset_),
                              partialReadBuffer_.end());
}

void StreamSocket::close() {
  bool wasStarted = flags_ & kDidStart;
  RunLoop* runLoop = runLoop_;
  if (runLoop) {
    if (readTimer_) runLoop->cancelTimer(readTimer_);
    if (writeTimer_) runLoop->cancelTimer(writeTimer_);
    if (streamSource_) runLoop->removeFileDescriptor(streamSource_);
    if (source4_) runLoop->removeFileDescriptor(source4_);
    if (source6_) runLoop->removeFileDescriptor(source6_);
  }
  readTimer_ = writeTimer_ = 0;
  streamSource_ = source4_ = source6_ = 0;
  interest_ = 0;
  currentRead_.reset();
  currentWrite_.reset();
  readQueue_.clear();
  writeQueue_.clear();
  partialReadBuffer_.clear();
  partialReadBuffer_.shrink_to_fit();
  partialReadOffset_ = 0;
  ++epoch_;
  stream_.reset();
  socket4_.reset();
  socket6_.reset();
  runLoop_ = nullptr;
  flags_ &= kEnablePreBuffering;

  if (wasStarted && runLoop && delegate_) {
    std::weak_ptr<int> alive = life_;
    runLoop->performOnNextTurn([this, alive] {
      if (!alive.expired() && delegate_) delegate_->didDisconnect(*this);
    });
  }
}

uint16_t StreamSocket::localPort() const {
  int fd = socket4_ ? socket4_.get() : socket6_ ? socket6_.get() : stream_.get();
  if (fd < 0) return 0;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

uint16_t StreamSocket::localPort6() const {
  if (!socket6_) return 0;
  sockaddr_in6 address{};
  socklen_t length = sizeof address;
  if (::getsockname(socket6_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin6_port);
}

}  // namespace corvane

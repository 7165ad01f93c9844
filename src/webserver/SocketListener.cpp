/*
 * Opens non-blocking TCP listeners for one address on IPv4 and IPv6 and registers them on the
 * calling thread's run loop. listen resolves the address and creates each listener through
 * createListener. watch then registers a read callback, and readable drains pending connections
 * and passes each one to the accept handler. Callbacks hold a weak copy of life_, which dies with
 * the object, so those firing after destruction do nothing. close unregisters both sources and
 * releases both descriptors.
 */
#include "webserver/SocketListener.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/AddressInfo.h"
#include "platform/Log.h"
#include "webserver/StreamSocket.h"

namespace corvane {

using platform::Error;
using platform::RunLoop;

namespace {

constexpr const char* kNetDBErrorDomain = "kCFStreamErrorDomainNetDB";
// A listener accepts at most this many connections per event, so one busy
// listener does not starve the other sources of the loop.
constexpr int kMaxAcceptsPerEvent = 64;
// After running out of descriptors the listener pauses this long.
constexpr double kAcceptPauseSeconds = 0.1;

// Name resolution for a listen address is serialised process-wide.
std::mutex& resolverLock() {
  // A function-local static is created on first use, and its construction is thread-safe.
  static std::mutex lock;
  return lock;
}

// Returns the general socket error, with the system's text for the errno value under the reason
// key.
Error socketFailure(int code) {
  Error general = StreamSocket::makeError(StreamSocket::kCFSocketError);
  return Error(general.domain(), general.code(), general.localizedDescription(), {{"reason", std::strerror(code)}});
}

// Returns 0 when the descriptor is invalid, getsockname fails, or the family is neither IPv4 nor
// IPv6.
uint16_t boundPort(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return 0;
}

}  // namespace

bool SocketListener::listen(const std::string& address, uint16_t port, Error* error) {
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
    int status = 0;
    // The port goes in as the service name, so each result already carries it in its address.
    auto found = platform::AddressInfo::resolve(address, std::to_string(port), hints, &status);
    if (!found) {
      if (error) *error = Error(kNetDBErrorDomain, status, ::gai_strerror(status));
      return false;
    }
    // Only the first IPv4 result and the first IPv6 result are used.
    for (const addrinfo* r = found->first(); r; r = r->ai_next) {
      if (r->ai_family == AF_INET && !has4) {
        std::memcpy(&address4, r->ai_addr, sizeof address4);
        has4 = true;
      } else if (r->ai_family == AF_INET6 && !has6) {
        std::memcpy(&address6, r->ai_addr, sizeof address6);
        has6 = true;
      }
    }
  }

  platform::FileDescriptor socket4, socket6;
  // An IPv4 failure ends listen at once, with the error set and nothing registered.
  if (has4 && !createListener(AF_INET, &address4, sizeof address4, socket4, error)) return false;
  if (has6) {
    // A missing IPv6 stack is tolerated.
    platform::FileDescriptor probe(::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    // The probe only tells whether IPv6 sockets can be made at all. Failing it is fatal only when
    // no IPv4 listener exists either.
    if (probe) {
      probe.reset();
      // Both families share the port the system chose for IPv4.
      if (port == 0 && socket4) address6.sin6_port = htons(boundPort(socket4.get()));
      // For example, with port 0 and IPv4 bound by the system to 52000, IPv6 binds 52000 too. If
      // the IPv6 listener fails, the local IPv4 socket is dropped and false is returned.
      if (!createListener(AF_INET6, &address6, sizeof address6, socket6, error)) return false;
    } else if (!socket4) {
      if (error) *error = socketFailure(errno);
      return false;
    }
  }

  // Sockets move into the members only once all creation has succeeded, so a failed listen leaves
  // them untouched.
  runLoop_ = &RunLoop::current();
  socket4_ = std::move(socket4);
  socket6_ = std::move(socket6);
  watch(socket4_, source4_);
  watch(socket6_, source6_);
  return true;
}

bool SocketListener::createListener(int family, const void* address, size_t addressLength,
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

void SocketListener::watch(const platform::FileDescriptor& socket, RunLoop::SourceId& source) {
  if (!socket) return;
  std::weak_ptr<int> alive = life_;
  int fd = socket.get();
  // source is captured by reference, as source4_ or source6_, so the callback reads the current
  // id. The weak check comes first because the object may be gone.
  source = runLoop_->addFileDescriptor(fd, RunLoop::kRead, [this, alive, fd, &source](uint32_t) {
    if (!alive.expired()) readable(fd, source);
  });
}

void SocketListener::readable(int fd, RunLoop::SourceId source) {
  std::weak_ptr<int> alive = life_;
  for (int i = 0; i < kMaxAcceptsPerEvent; ++i) {
    int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      // Retries count toward the per-event limit. EAGAIN and other errors end the batch until the
      // next event.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the listener stays readable, so pause it rather than spin.
        platform::logf("StreamSocket %p couldn't accept: %s", static_cast<void*>(this), std::strerror(errno));
        runLoop_->setInterest(source, 0);
        runLoop_->addTimer(kAcceptPauseSeconds, false, [this, alive, source] {
          // Reading resumes only if the object still exists and still listens when the timer
          // fires.
          if (!alive.expired() && isListening()) runLoop_->setInterest(source, RunLoop::kRead);
        });
      }
      return;
    }
    onAccept_(platform::FileDescriptor(connection));
    // The handler may have destroyed or closed the listener, so the loop stops before touching any
    // member.
    if (alive.expired() || !isListening()) return;
  }
}

void SocketListener::close() {
  if (runLoop_) {
    if (source4_) runLoop_->removeFileDescriptor(source4_);
    if (source6_) runLoop_->removeFileDescriptor(source6_);
  }
  source4_ = source6_ = 0;
  socket4_.reset();
  socket6_.reset();
  runLoop_ = nullptr;
}

// Gives the IPv4 port when an IPv4 listener exists and the IPv6 port otherwise; 0 when neither is
// open.
uint16_t SocketListener::localPort() const { return boundPort(socket4_ ? socket4_.get() : socket6_.get()); }

uint16_t SocketListener::localPort6() const { return boundPort(socket6_.get()); }

}  // namespace corvane

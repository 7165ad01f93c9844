#pragma once

#include <cstdint>

namespace corvane {

class HttpRequest;

// What a request tells its owner. Callbacks arrive on the main thread; every
// one is optional. Whether a delegate answers authentication requests is a
// property of its own, since the request acts differently when it does not.
class HttpRequestDelegate {
 public:
  virtual ~HttpRequestDelegate() = default;
  virtual void requestStarted(HttpRequest&) {}
  virtual void requestFinished(HttpRequest&) {}
  virtual void requestFailed(HttpRequest&) {}

  // A delegate that answers challenges calls the request's
  // retryUsingSuppliedCredentials() or cancelAuthentication().
  virtual bool handlesAuthenticationNeeded() const { return false; }
  virtual void authenticationNeededForRequest(HttpRequest&) {}
  virtual bool handlesProxyAuthenticationNeeded() const { return false; }
  virtual void proxyAuthenticationNeededForRequest(HttpRequest&) {}
};

// The owning queue of a request: told about each request's progress and end.
class HttpRequestQueue {
 public:
  virtual ~HttpRequestQueue() = default;
  virtual void requestDidStart(HttpRequest&) {}
  virtual void requestDidFinish(HttpRequest&) {}
  virtual void requestDidFail(HttpRequest&) {}
  virtual bool handlesAuthenticationNeeded() const { return false; }
  virtual void authenticationNeededForRequest(HttpRequest&) {}
  virtual bool handlesProxyAuthenticationNeeded() const { return false; }
  virtual void proxyAuthenticationNeededForRequest(HttpRequest&) {}
  // Progress, in bytes (or in whole requests without accurate progress).
  virtual void incrementDownloadSizeBy(int64_t) {}
  virtual void incrementBytesDownloadedBy(uint64_t) {}
  virtual void incrementUploadSizeBy(int64_t) {}
  virtual void incrementBytesUploadedBy(uint64_t) {}
};

}  // namespace corvane

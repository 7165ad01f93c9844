#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "http/AuthenticationTarget.h"
#include "http/ConnectionPool.h"
#include "http/CurlTransfer.h"
#include "http/DownloadFile.h"
#include "http/HttpCookie.h"
#include "http/HttpCredentials.h"
#include "http/HttpErrors.h"
#include "http/HttpHeaders.h"
#include "http/HttpRequestDelegate.h"
#include "http/HttpRequestOptions.h"
#include "http/HttpResponse.h"
#include "http/MeteredInputStream.h"
#include "http/SessionCredentialStore.h"
#include "http/Url.h"
#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/RunLoop.h"
#include "platform/TemporaryFile.h"

namespace corvane {

// One HTTP(S) request: configured through its options and message, then run
// synchronously on the calling thread (startSynchronous) or asynchronously.
// It orchestrates one or more transfers: builds the message (method,
// headers, cookies, body), reuses persistent connections, follows
// redirects, answers server and proxy challenges, streams the response into
// memory or into a DownloadFile, enforces an inactivity time-out, and
// reports its outcome: an HttpResponse published once when it finishes or
// fails (the result getters read it without locking), and delegate
// callbacks. Failures are Error values in "HttpRequestErrorDomain".
class HttpRequest : public std::enable_shared_from_this<HttpRequest>, private CurlTransfer::Listener {
 public:
  enum AuthenticationState { kNoAuthenticationNeeded = 0, kServerAuthenticationNeeded = 1, kProxyAuthenticationNeeded = 2 };

  static std::shared_ptr<HttpRequest> requestWithURL(const std::string& url);
  explicit HttpRequest(const std::string& url);
  ~HttpRequest() override;
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Running.
  void startSynchronous();
  // Runs on the calling thread's loop, which must keep running.
  void startAsynchronous();
  // Runs on a thread of its own; the request must be held by a shared pointer.
  void start();
  void cancel();
  // Answers of a delegate asked for credentials.
  void retryUsingSuppliedCredentials();
  void cancelAuthentication();

  // Class-wide settings and shared state.
  static double defaultTimeOutSeconds();
  static void setDefaultTimeOutSeconds(double seconds);
  static std::string defaultUserAgentString();
  static void expirePersistentConnections();
  static SessionCredentialStore& sessionCredentialsStore() { return SessionCredentialStore::servers(); }
  static SessionCredentialStore& sessionProxyCredentialsStore() { return SessionCredentialStore::proxies(); }
  static std::vector<HttpCookie> sessionCookies();
  static void addSessionCookie(const HttpCookie& cookie);
  static void clearSession();  // forgets stored credentials and cookies

  // Settings, chosen before the request starts.
  HttpRequestOptions& options() { return options_; }
  const HttpRequestOptions& options() const { return options_; }
  // The settings most owners touch, by name.
  double timeOutSeconds() const { return options_.timeOutSeconds; }
  void setTimeOutSeconds(double s) { options_.timeOutSeconds = s; }
  void setNumberOfTimesToRetryOnTimeout(int n) { options_.numberOfTimesToRetryOnTimeout = n; }
  void setShouldRedirect(bool v) { options_.shouldRedirect = v; }
  void setAllowCompressedResponse(bool v) { options_.allowCompressedResponse = v; }
  bool validatesSecureCertificate() const { return options_.validatesSecureCertificate; }
  void setValidatesSecureCertificate(bool v) { options_.validatesSecureCertificate = v; }
  void setCertificateAuthorityFile(const std::string& path) { options_.certificateAuthorityFile = path; }
  bool showAccurateProgress() const { return options_.showAccurateProgress; }
  void setShowAccurateProgress(bool v) { options_.showAccurateProgress = v; }
  void setShouldStreamPostDataFromDisk(bool v) { options_.shouldStreamPostDataFromDisk = v; }
  bool useKeychainPersistence() const { return options_.useKeychainPersistence; }
  void setUseKeychainPersistence(bool v) { options_.useKeychainPersistence = v; }
  void setProxyHost(const std::string& v) { options_.proxyHost = v; }
  void setProxyPort(int v) { options_.proxyPort = v; }
  const std::optional<std::string>& downloadDestinationPath() const { return options_.downloadDestinationPath; }
  void setDownloadDestinationPath(const std::string& v) { options_.downloadDestinationPath = v; }
  // The temporary file of the download: the one set here (to resume it), or
  // the one the request made beside the destination.
  std::optional<std::string> temporaryFileDownloadPath() const;
  void setTemporaryFileDownloadPath(const std::string& v) { options_.temporaryFileDownloadPath = v; }
  void setAllowResumeForFileDownloads(bool v) { options_.allowResumeForFileDownloads = v; }
  const std::map<std::string, std::string>& userInfo() const { return options_.userInfo; }
  void setUserInfo(std::map<std::string, std::string> info) { options_.userInfo = std::move(info); }

  // Credentials; a delegate asked for them may set them while the request waits.
  std::optional<std::string> username() const;
  void setUsername(const std::string& v);
  void setPassword(std::string_view v);
  std::optional<std::string> domain() const;
  void setDomain(const std::string& v);
  void setProxyUsername(const std::string& v);
  void setProxyPassword(std::string_view v);
  void setProxyDomain(const std::string& v);

  // The message.
  std::string url() const;
  void setUrl(const std::string& url);
  std::string originalURL() const;
  const std::string& requestMethod() const { return requestMethod_; }
  void setRequestMethod(const std::string& method) { requestMethod_ = method; }
  const HttpHeaders& requestHeaders() const { return requestHeaders_; }
  void addRequestHeader(const std::string& name, const std::string& value) { requestHeaders_.set(name, value); }
  const std::vector<HttpCookie>& requestCookies() const { return requestCookies_; }
  void setRequestCookies(std::vector<HttpCookie> cookies) { requestCookies_ = std::move(cookies); }
  const std::vector<uint8_t>& postBody() const { return postBody_; }
  void setPostBody(std::vector<uint8_t> body) { postBody_ = std::move(body); }
  // Appends to the body: in memory, or (shouldStreamPostDataFromDisk) to a
  // temporary file of mode 0600 in the data folder, removed with the request.
  void appendPostData(std::span<const uint8_t> data);
  void appendPostData(const std::string& text) {
    appendPostData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  void appendPostDataFromFile(const std::string& path);
  const std::optional<std::string>& postBodyFilePath() const { return postBodyFilePath_; }
  void setPostBodyFilePath(const std::string& path) { postBodyFilePath_ = path; }

  HttpRequestDelegate* delegate() const { return delegate_; }
  void setDelegate(HttpRequestDelegate* d) { delegate_ = d; }
  HttpRequestQueue* queue() const { return queue_; }
  void setQueue(HttpRequestQueue* q) { queue_ = q; }
  // The request a HEAD copy was made from; its credentials are used too.
  HttpRequest* mainRequest() const { return mainRequest_; }
  // A HEAD copy of this request (same URL, credentials and settings).
  std::shared_ptr<HttpRequest> HEADRequest() const;
  // Whether a HEAD copy already reported this request's size to the queue.
  bool downloadSizeCounted() const { return downloadSizeCounted_; }

  // Results: the published response (empty until the request ends).
  std::shared_ptr<const HttpResponse> response() const { return published_.load(); }
  int32_t responseStatusCode() const;
  std::string responseStatusMessage() const;
  HttpHeaders responseHeaders() const;
  std::vector<HttpCookie> responseCookies() const;
  std::string responseEncoding() const;
  // The body (inflated when it came gzip-encoded) of a request without download destination.
  std::vector<uint8_t> responseData() const;
  // The body decoded from responseEncoding to UTF-8.
  std::string responseString() const;
  std::optional<platform::Error> error() const;

  // Progress and state.
  bool complete() const { return complete_; }
  bool inProgress() const { return inProgress_; }
  bool isSynchronous() const { return isSynchronous_; }
  bool isCancelled() const { return cancelled_; }
  bool isFinished() const { return done_; }
  uint64_t contentLength() const { return contentLength_; }
  uint64_t partialDownloadSize() const { return partialDownloadSize_; }
  uint64_t postLength() const { return postLength_; }
  uint64_t totalBytesRead() const { return totalBytesRead_; }
  uint64_t totalBytesSent() const { return totalBytesSent_; }
  int redirectCount() const { return redirectCount_; }
  int retryCount() const { return retryCount_; }
  int authenticationNeeded() const { return authenticationNeeded_; }
  int authenticationRetryCount() const;
  int proxyAuthenticationRetryCount() const;
  std::optional<std::string> authenticationScheme() const;
  std::optional<std::string> authenticationRealm() const;
  std::optional<std::string> proxyAuthenticationScheme() const;
  std::optional<std::string> proxyAuthenticationRealm() const;
  SharedCredentials requestCredentials() const;
  SharedCredentials proxyCredentials() const;
  bool connectionCanBeReused() const;
  // The connection record's id, when the request used the pool.
  std::optional<uint64_t> connectionId() const;

  // Authentication steps, public for the stores and tests.
  void addBasicAuthenticationHeaderWithUsername(const std::string& username, std::string_view password);
  std::optional<StoredAuthentication> findSessionAuthenticationCredentials() const;
  std::optional<StoredAuthentication> findSessionProxyAuthenticationCredentials() const;
  SharedCredentials findCredentials() const;
  SharedCredentials findProxyCredentials() const;

 protected:
  // Builds the body once before the first attempt; subclasses that make
  // bodies (forms) extend it. A failure is recorded with failWithError().
  virtual void buildPostBody();
  void failWithError(const platform::Error& error);
  bool haveBuiltPostBody_ = false;

 private:
  // CurlTransfer::Listener
  void transferReceivedResponse(CurlTransfer& transfer, int statusCode, const std::string& statusLine,
                                const std::string& httpVersion, const HttpHeaders& headers) override;
  bool transferReceivedData(CurlTransfer& transfer, const uint8_t* bytes, size_t length) override;
  size_t transferReadBody(CurlTransfer& transfer, uint8_t* buffer, size_t length) override;
  void transferFinished(CurlTransfer& transfer, CURLcode result, const std::string& errorText) override;

  void main();
  void buildRequestHeaders();
  void applyCookieHeader();
  void applyAuthorizationHeader();
  void applyStoredAuthorization(AuthenticationTarget& target, const std::optional<StoredAuthentication>& record);
  void startRequest();
  bool chooseProxy();
  void readResponseHeaders(int statusCode, const std::string& statusLine, const std::string& httpVersion,
                           const HttpHeaders& headers);
  void readRedirect(int statusCode, const HttpHeaders& headers);
  void readKeepAlive(const std::string& httpVersion, const HttpHeaders& headers);
  void handleStreamError(CURLcode result, const std::string& errorText);
  void handleStreamComplete();
  void afterStreamEvent();
  void performRedirect();
  void checkStatus();
  void cancelLoad();
  void closeTransfer();
  // On the loop's thread: closes the retired transfers and lets them go.
  void dropRetiredTransfers();
  void requestFinished();
  void markDone();
  void publishResponse();
  void releaseConnection();
  void removeConnection();
  bool downloadsToFile() const { return options_.downloadDestinationPath.has_value(); }
  bool resumingDownload() const { return options_.allowResumeForFileDownloads && partialDownloadSize_ > 0; }

  // Authentication (HttpRequestAuthentication.cpp).
  AuthenticationTarget& target(bool proxy) { return proxy ? proxy_ : server_; }
  std::optional<StoredAuthentication> findStoredCredentials(const AuthenticationTarget& target) const;
  SharedCredentials findCredentialsFor(const AuthenticationTarget& target) const;
  std::string proxyKey() const;
  void attemptToApplyCredentialsAndResume(AuthenticationTarget& target);
  bool applyCredentials(const SharedCredentials& credentials, AuthenticationTarget& target);
  void applyAndRestart(const SharedCredentials& credentials, AuthenticationTarget& target);
  bool askDelegateForCredentials(AuthenticationTarget& target);

  // Main-thread delivery.
  void notifyOnMainThread(std::function<void(HttpRequest&)> task);
  void reportToQueue(std::function<void(HttpRequestQueue&)> task);

  HttpRequestOptions options_;

  // The message; a redirect changes it.
  std::optional<Url> url_;
  std::string urlText_;
  std::string originalURL_;
  std::string requestMethod_ = "GET";
  HttpHeaders requestHeaders_;
  std::vector<HttpCookie> requestCookies_;
  std::vector<uint8_t> postBody_;
  std::optional<std::string> postBodyFilePath_;
  std::optional<platform::TemporaryFile> postBodyFile_;        // a body streamed to disk
  std::optional<platform::TemporaryFile> compressedBodyFile_;  // its gzip copy

  HttpRequestDelegate* delegate_ = nullptr;
  HttpRequestQueue* queue_ = nullptr;
  HttpRequest* mainRequest_ = nullptr;

  AuthenticationTarget server_{HttpAuthentication::Side::Server};
  AuthenticationTarget proxy_{HttpAuthentication::Side::Proxy};
  SharedCredentials basicCredentials_;  // stored after a pre-emptive Basic success

  // The response of the current attempt, and the one readers see.
  HttpResponse response_;
  std::atomic<std::shared_ptr<const HttpResponse>> published_;
  std::optional<platform::Error> error_;  // the outcome, or a failure recorded before the start
  std::unique_ptr<DownloadFile> download_;
  std::optional<platform::Error> fileError_;

  // Progress.
  std::atomic<uint64_t> contentLength_ = 0;
  std::atomic<uint64_t> partialDownloadSize_ = 0;
  std::atomic<uint64_t> postLength_ = 0;
  std::atomic<uint64_t> totalBytesRead_ = 0;
  std::atomic<uint64_t> totalBytesSent_ = 0;
  uint64_t lastBytesSent_ = 0;
  platform::Date lastActivityTime_;

  // Where the request stands.
  std::atomic<bool> complete_ = false;
  std::atomic<bool> done_ = false;
  std::atomic<bool> inProgress_ = false;
  std::atomic<bool> isSynchronous_ = false;
  std::atomic<bool> cancelled_ = false;
  bool downloadComplete_ = false;
  bool needsRedirect_ = false;
  bool haveBuiltRequestHeaders_ = false;
  bool retriedAfterDisconnect_ = false;
  std::atomic<int> redirectCount_ = 0;
  std::atomic<int> retryCount_ = 0;
  std::atomic<int> authenticationNeeded_ = kNoAuthenticationNeeded;
  std::atomic<bool> downloadSizeCounted_ = false;
  bool connectionCanBeReused_ = false;
  double connectionIdleLifetime_ = 60;

  // Transport. The lock orders the loop thread's work against cancel() and
  // the credential answers from other threads.
  mutable std::recursive_mutex lock_;
  platform::RunLoop* loop_ = nullptr;
  std::thread::id loopThread_;
  std::shared_ptr<CurlTransfer> transfer_;
  std::vector<std::shared_ptr<CurlTransfer>> retiredTransfers_;
  std::shared_ptr<PersistentConnection> connection_;
  std::optional<platform::RunLoop::TimerId> statusTimer_;
  std::unique_ptr<MeteredInputStream> bodyStream_;
};

}  // namespace corvane

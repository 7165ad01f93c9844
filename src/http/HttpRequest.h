#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "http/ConnectionPool.h"
#include "http/CurlTransfer.h"
#include "http/HttpAuthentication.h"
#include "http/HttpCookie.h"
#include "http/HttpCredentials.h"
#include "http/HttpErrors.h"
#include "http/HttpHeaders.h"
#include "http/HttpRequestDelegate.h"
#include "http/MeteredInputStream.h"
#include "http/SessionCredentialStore.h"
#include "http/Url.h"
#include "platform/Date.h"
#include "platform/Error.h"
#include "platform/RunLoop.h"

namespace corvane {

// One HTTP(S) request: configured through its properties, then run
// synchronously on the calling thread (startSynchronous) or asynchronously.
// It builds the message (method, headers, cookies, body), reuses persistent
// connections, follows redirects, answers server and proxy challenges,
// streams the response into memory or into a temporary file that replaces the
// destination at the end, inflates gzip bodies, enforces an inactivity
// time-out, and reports its outcome as a status code, an error and delegate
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

  // Configuration.
  std::string url() const;
  void setUrl(const std::string& url);
  std::string originalURL() const { return originalURL_; }
  const std::string& requestMethod() const { return requestMethod_; }
  void setRequestMethod(const std::string& method) { requestMethod_ = method; }
  const HttpHeaders& requestHeaders() const { return requestHeaders_; }
  void addRequestHeader(const std::string& name, const std::string& value) { requestHeaders_.set(name, value); }
  const std::vector<uint8_t>& postBody() const { return postBody_; }
  void setPostBody(std::vector<uint8_t> body) { postBody_ = std::move(body); }
  void appendPostData(std::span<const uint8_t> data);
  void appendPostData(const std::string& text) {
    appendPostData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  void appendPostDataFromFile(const std::string& path);
  const std::optional<std::string>& postBodyFilePath() const { return postBodyFilePath_; }
  void setPostBodyFilePath(const std::string& path) { postBodyFilePath_ = path; }
  bool shouldStreamPostDataFromDisk() const { return shouldStreamPostDataFromDisk_; }
  void setShouldStreamPostDataFromDisk(bool v) { shouldStreamPostDataFromDisk_ = v; }
  bool shouldCompressRequestBody() const { return shouldCompressRequestBody_; }
  void setShouldCompressRequestBody(bool v) { shouldCompressRequestBody_ = v; }
  bool allowCompressedResponse() const { return allowCompressedResponse_; }
  void setAllowCompressedResponse(bool v) { allowCompressedResponse_ = v; }
  double timeOutSeconds() const { return timeOutSeconds_; }
  void setTimeOutSeconds(double s) { timeOutSeconds_ = s; }
  int numberOfTimesToRetryOnTimeout() const { return numberOfTimesToRetryOnTimeout_; }
  void setNumberOfTimesToRetryOnTimeout(int n) { numberOfTimesToRetryOnTimeout_ = n; }
  bool shouldRedirect() const { return shouldRedirect_; }
  void setShouldRedirect(bool v) { shouldRedirect_ = v; }
  bool shouldUseRFC2616RedirectBehaviour() const { return shouldUseRFC2616RedirectBehaviour_; }
  void setShouldUseRFC2616RedirectBehaviour(bool v) { shouldUseRFC2616RedirectBehaviour_ = v; }
  bool useHTTPVersionOne() const { return useHTTPVersionOne_; }
  void setUseHTTPVersionOne(bool v) { useHTTPVersionOne_ = v; }
  bool shouldAttemptPersistentConnection() const { return shouldAttemptPersistentConnection_; }
  void setShouldAttemptPersistentConnection(bool v) { shouldAttemptPersistentConnection_ = v; }
  double persistentConnectionTimeoutSeconds() const { return persistentConnectionTimeoutSeconds_; }
  void setPersistentConnectionTimeoutSeconds(double s) { persistentConnectionTimeoutSeconds_ = s; }
  bool shouldPresentCredentialsBeforeChallenge() const { return shouldPresentCredentialsBeforeChallenge_; }
  void setShouldPresentCredentialsBeforeChallenge(bool v) { shouldPresentCredentialsBeforeChallenge_ = v; }
  const std::optional<std::string>& username() const { return username_; }
  void setUsername(const std::string& v) { username_ = v; }
  const std::optional<std::string>& password() const { return password_; }
  void setPassword(const std::string& v) { password_ = v; }
  const std::optional<std::string>& domain() const { return domain_; }
  void setDomain(const std::string& v) { domain_ = v; }
  const std::optional<std::string>& proxyHost() const { return proxyHost_; }
  void setProxyHost(const std::string& v) { proxyHost_ = v; }
  int proxyPort() const { return proxyPort_; }
  void setProxyPort(int v) { proxyPort_ = v; }
  const std::optional<std::string>& PACurl() const { return PACurl_; }
  void setPACurl(const std::string& v) { PACurl_ = v; }
  const std::optional<std::string>& proxyUsername() const { return proxyUsername_; }
  void setProxyUsername(const std::string& v) { proxyUsername_ = v; }
  const std::optional<std::string>& proxyPassword() const { return proxyPassword_; }
  void setProxyPassword(const std::string& v) { proxyPassword_ = v; }
  const std::optional<std::string>& proxyDomain() const { return proxyDomain_; }
  void setProxyDomain(const std::string& v) { proxyDomain_ = v; }
  bool useSessionPersistence() const { return useSessionPersistence_; }
  void setUseSessionPersistence(bool v) { useSessionPersistence_ = v; }
  bool useKeychainPersistence() const { return useKeychainPersistence_; }
  void setUseKeychainPersistence(bool v) { useKeychainPersistence_ = v; }
  bool useCookiePersistence() const { return useCookiePersistence_; }
  void setUseCookiePersistence(bool v) { useCookiePersistence_ = v; }
  bool shouldPresentAuthenticationDialog() const { return shouldPresentAuthenticationDialog_; }
  void setShouldPresentAuthenticationDialog(bool v) { shouldPresentAuthenticationDialog_ = v; }
  bool shouldPresentProxyAuthenticationDialog() const { return shouldPresentProxyAuthenticationDialog_; }
  void setShouldPresentProxyAuthenticationDialog(bool v) { shouldPresentProxyAuthenticationDialog_ = v; }
  bool validatesSecureCertificate() const { return validatesSecureCertificate_; }
  void setValidatesSecureCertificate(bool v) { validatesSecureCertificate_ = v; }
  const std::optional<std::string>& downloadDestinationPath() const { return downloadDestinationPath_; }
  void setDownloadDestinationPath(const std::string& v) { downloadDestinationPath_ = v; }
  const std::optional<std::string>& temporaryFileDownloadPath() const { return temporaryFileDownloadPath_; }
  void setTemporaryFileDownloadPath(const std::string& v) { temporaryFileDownloadPath_ = v; }
  bool allowResumeForFileDownloads() const { return allowResumeForFileDownloads_; }
  void setAllowResumeForFileDownloads(bool v) { allowResumeForFileDownloads_ = v; }
  const std::string& defaultResponseEncoding() const { return defaultResponseEncoding_; }
  void setDefaultResponseEncoding(const std::string& v) { defaultResponseEncoding_ = v; }
  bool showAccurateProgress() const { return showAccurateProgress_; }
  void setShowAccurateProgress(bool v) { showAccurateProgress_ = v; }
  bool shouldResetProgressIndicators() const { return shouldResetProgressIndicators_; }
  void setShouldResetProgressIndicators(bool v) { shouldResetProgressIndicators_ = v; }
  HttpRequestDelegate* delegate() const { return delegate_; }
  void setDelegate(HttpRequestDelegate* d) { delegate_ = d; }
  HttpRequestQueue* queue() const { return queue_; }
  void setQueue(HttpRequestQueue* q) { queue_ = q; }
  const std::map<std::string, std::string>& userInfo() const { return userInfo_; }
  void setUserInfo(std::map<std::string, std::string> info) { userInfo_ = std::move(info); }
  const std::vector<HttpCookie>& requestCookies() const { return requestCookies_; }
  void setRequestCookies(std::vector<HttpCookie> cookies) { requestCookies_ = std::move(cookies); }
  // The request a HEAD copy was made from; its credentials are used too.
  HttpRequest* mainRequest() const { return mainRequest_; }
  void setMainRequest(HttpRequest* r) { mainRequest_ = r; }
  // A HEAD copy of this request (same URL, credentials and settings).
  std::shared_ptr<HttpRequest> HEADRequest() const;
  // Whether a HEAD copy already reported this request's size to the queue.
  bool downloadSizeCounted() const { return downloadSizeCounted_; }

  // Results.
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
  bool complete() const;
  bool inProgress() const { return inProgress_; }
  bool isSynchronous() const { return isSynchronous_; }
  bool isCancelled() const;
  bool isFinished() const { return done_; }
  uint64_t contentLength() const { return contentLength_; }
  uint64_t partialDownloadSize() const { return partialDownloadSize_; }
  uint64_t postLength() const { return postLength_; }
  uint64_t totalBytesRead() const { return totalBytesRead_; }
  uint64_t totalBytesSent() const { return totalBytesSent_; }
  int redirectCount() const { return redirectCount_; }
  int retryCount() const { return retryCount_; }
  int authenticationRetryCount() const { return authenticationRetryCount_; }
  int proxyAuthenticationRetryCount() const { return proxyAuthenticationRetryCount_; }
  int authenticationNeeded() const { return authenticationNeeded_; }
  std::optional<std::string> authenticationScheme() const { return authenticationScheme_; }
  std::optional<std::string> authenticationRealm() const { return authenticationRealm_; }
  std::optional<std::string> proxyAuthenticationScheme() const { return proxyAuthenticationScheme_; }
  std::optional<std::string> proxyAuthenticationRealm() const { return proxyAuthenticationRealm_; }
  SharedCredentials requestCredentials() const { return requestCredentials_; }
  SharedCredentials proxyCredentials() const { return proxyCredentials_; }
  bool connectionCanBeReused() const { return connectionCanBeReused_; }
  // The connection record's id, when the request used the pool.
  std::optional<uint64_t> connectionId() const;
  platform::Date lastActivityTime() const { return lastActivityTime_; }

  // Authentication steps, public for the stores and tests.
  void addBasicAuthenticationHeaderWithUsername(const std::string& username, const std::string& password);
  std::optional<StoredAuthentication> findSessionAuthenticationCredentials() const;
  std::optional<StoredAuthentication> findSessionProxyAuthenticationCredentials() const;
  SharedCredentials findCredentials() const;
  SharedCredentials findProxyCredentials() const;

 protected:
  // Builds the body once before the first attempt; subclasses that make
  // bodies (forms) extend it. A failure is recorded with failWithError().
  virtual void buildPostBody();
  void failWithError(const platform::Error& error);
  std::recursive_mutex& cancelledLock() const { return cancelledLock_; }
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
  void startRequest();
  bool chooseProxy();
  void readResponseHeaders(int statusCode, const std::string& statusLine, const std::string& httpVersion,
                           const HttpHeaders& headers);
  void handleStreamError(CURLcode result, const std::string& errorText);
  void handleStreamComplete();
  std::optional<platform::Error> finishFileDownload();
  void afterStreamEvent();
  void performRedirect();
  void checkStatus();
  void cancelLoad();
  void closeTransfer();
  void requestFinished();
  void markDone();
  void releaseConnection();
  void removeConnection();
  void deleteTemporaryDownloadFile();

  // Authentication.
  void attemptToApplyCredentialsAndResume(bool proxy);
  bool applyCredentials(const SharedCredentials& credentials, bool proxy);
  bool askDelegateForCredentials(bool proxy);
  void restartAfterAuthentication();

  // Main-thread delivery.
  void notifyOnMainThread(std::function<void(HttpRequest&)> task);
  void reportToQueue(std::function<void(HttpRequestQueue&)> task);

  // Configuration.
  std::optional<Url> url_;
  std::string urlText_;
  std::string originalURL_;
  std::string requestMethod_ = "GET";
  HttpHeaders requestHeaders_;
  std::vector<uint8_t> postBody_;
  std::optional<std::string> postBodyFilePath_;
  std::optional<std::string> compressedPostBodyFilePath_;
  bool shouldStreamPostDataFromDisk_ = false;
  bool postBodyFileIsTemporary_ = false;
  bool shouldCompressRequestBody_ = false;
  bool allowCompressedResponse_ = true;
  double timeOutSeconds_;
  int numberOfTimesToRetryOnTimeout_ = 0;
  bool shouldRedirect_ = true;
  bool shouldUseRFC2616RedirectBehaviour_ = false;
  bool useHTTPVersionOne_ = false;
  bool shouldAttemptPersistentConnection_ = true;
  double persistentConnectionTimeoutSeconds_ = 60;
  bool shouldPresentCredentialsBeforeChallenge_ = true;
  std::optional<std::string> username_, password_, domain_;
  std::optional<std::string> proxyHost_;
  int proxyPort_ = 0;
  std::optional<std::string> PACurl_;
  std::optional<std::string> proxyUsername_, proxyPassword_, proxyDomain_;
  bool useSessionPersistence_ = true;
  bool useKeychainPersistence_ = false;
  bool useCookiePersistence_ = true;
  bool shouldPresentAuthenticationDialog_ = false;
  bool shouldPresentProxyAuthenticationDialog_ = true;
  bool validatesSecureCertificate_ = true;
  std::optional<std::string> downloadDestinationPath_;
  std::optional<std::string> temporaryFileDownloadPath_;
  bool allowResumeForFileDownloads_ = false;
  std::string defaultResponseEncoding_ = "ISO-8859-1";
  bool showAccurateProgress_ = true;
  bool shouldResetProgressIndicators_ = true;
  HttpRequestDelegate* delegate_ = nullptr;
  HttpRequestQueue* queue_ = nullptr;
  std::map<std::string, std::string> userInfo_;
  std::vector<HttpCookie> requestCookies_;
  HttpRequest* mainRequest_ = nullptr;

  // Response and progress.
  int32_t responseStatusCode_ = 0;
  std::string responseStatusMessage_;
  HttpHeaders responseHeaders_;
  std::vector<HttpCookie> responseCookies_;
  std::string responseEncoding_;
  std::vector<uint8_t> rawResponseData_;
  uint64_t contentLength_ = 0;
  uint64_t partialDownloadSize_ = 0;
  uint64_t postLength_ = 0;
  uint64_t totalBytesRead_ = 0;
  uint64_t totalBytesSent_ = 0;
  uint64_t lastBytesRead_ = 0;
  uint64_t lastBytesSent_ = 0;
  std::optional<platform::Error> error_;
  bool complete_ = false;
  std::atomic<bool> done_ = false;
  std::atomic<bool> inProgress_ = false;
  bool isSynchronous_ = false;
  bool cancelled_ = false;
  bool downloadComplete_ = false;
  bool needsRedirect_ = false;
  bool haveBuiltRequestHeaders_ = false;
  bool retriedAfterDisconnect_ = false;
  int redirectCount_ = 0;
  int retryCount_ = 0;
  int authenticationRetryCount_ = 0;
  int proxyAuthenticationRetryCount_ = 0;
  int authenticationNeeded_ = kNoAuthenticationNeeded;
  std::optional<std::string> authenticationScheme_, authenticationRealm_;
  std::optional<std::string> proxyAuthenticationScheme_, proxyAuthenticationRealm_;
  std::shared_ptr<HttpAuthentication> requestAuthentication_, proxyAuthentication_;
  SharedCredentials requestCredentials_, proxyCredentials_;
  SharedCredentials basicCredentials_;  // stored after a pre-emptive Basic success
  std::atomic<bool> downloadSizeCounted_ = false;
  bool connectionCanBeReused_ = false;
  double connectionIdleLifetime_ = 60;
  platform::Date lastActivityTime_;

  // Transport.
  mutable std::recursive_mutex cancelledLock_;
  platform::RunLoop* loop_ = nullptr;
  std::thread::id loopThread_;
  std::shared_ptr<CurlTransfer> transfer_;
  std::vector<std::shared_ptr<CurlTransfer>> retiredTransfers_;
  std::shared_ptr<PersistentConnection> connection_;
  std::optional<platform::RunLoop::TimerId> statusTimer_;
  struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, FileCloser> outputFile_;
  std::unique_ptr<MeteredInputStream> bodyStream_;
  std::optional<platform::Error> fileError_;
};

}  // namespace corvane

/*
 * Runs one HTTP request over a CurlTransfer on a run loop. start, startSynchronous or
 * startAsynchronous call main, which does these steps in order: build the body, build the headers,
 * choose a proxy, add authorization, then call startRequest. The transfer reports back through the
 * Listener callbacks. A final response ends in requestFinished or failWithError, while a redirect
 * or a challenge leads back into main. A repeating status timer checks for timeouts and upload
 * progress. markDone publishes a snapshot of the response, and the result accessors read only that
 * snapshot.
 */
#include "http/HttpRequest.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "http/CookieStorage.h"
#include "http/GzipCodec.h"
#include "http/MeteredInputStream.h"
#include "http/ProxySettings.h"
#include "platform/CHandles.h"
#include "platform/FileLocations.h"
#include "platform/FileSystem.h"
#include "platform/IconvConverter.h"

namespace corvane {

using platform::Date;
using platform::Error;
using platform::RunLoop;

namespace {

// Seconds between checkStatus runs, on the repeating timer that startRequest adds. A timeout is
// therefore noticed up to a quarter second after it expires.
constexpr double kStatusCheckInterval = 0.25;
// performRedirect increments the count before testing it, so five redirects are followed and the
// sixth fails.
constexpr int kMaximumRedirects = 5;
// readKeepAlive gives up reuse when max is at most this. A Keep-Alive field without max= yields -1
// and is refused in the same way.
constexpr int kMinimumKeepAliveMax = 5;
constexpr const char* kAppName = "Corvane";
constexpr const char* kAppVersion = "1.0";
// Domain of the underlying Error that handleStreamError builds from the CURLcode.
constexpr const char* kUnderlyingErrorDomain = "CurlErrorDomain";
constexpr const char* kRequestBodyPrefix = "request-body-";

// Function-local statics are initialized on first call and shared by every request. The mutex
// serializes defaultTimeOutSeconds against setDefaultTimeOutSeconds.
std::mutex& defaultTimeOutMutex() {
  static std::mutex m;
  return m;
}
double& defaultTimeOut() {
  static double seconds = 10;
  return seconds;
}

std::string lowercase(const std::string& s) { return HttpHeaders::lowercase(s); }

// Only these codes produce kSslProblemFormat with curl's own error text. Every other failure gets
// the generic connection-failure description.
bool isSslError(CURLcode code) {
  switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return true;
    default:
      return false;
  }
}

// The number after "name=" in a Keep-Alive field, or -1.
long keepAliveNumber(const std::string& field, const std::string& name) {
  // The search runs on a lowercased copy, so "Max=8" also matches. strtol stops at the first
  // non-digit: with "timeout=15, max=100" and name "max" the result is 100. When no digits follow
  // the "=", the result is 0.
  std::string lower = lowercase(field);
  auto at = lower.find(name + "=");
  if (at == std::string::npos) return -1;
  return std::strtol(lower.c_str() + at + name.size() + 1, nullptr, 10);
}

// A temporary file for a request body, in the program's data folder (made
// 0700 when missing) rather than a shared /tmp.
std::optional<platform::TemporaryFile> makeBodyFile() {
  std::string folder = platform::FileLocations::dataDirectory();
  // If the folder cannot be made, the result is nullopt, which callers turn into
  // kFileManagementError.
  if (!platform::FileSystem::createDirectory(folder, true)) return std::nullopt;
  return platform::TemporaryFile::create(folder, kRequestBodyPrefix);
}

// The index is found in the lowercased copy and then applied to the original, which keeps the
// charset's case; 8 is the length of "charset=". For 'text/html; Charset="UTF-8"; x=1', the cut
// after the ';' leaves '"UTF-8"', and stripping the quotes gives UTF-8.
std::optional<std::string> charsetOf(const std::string& contentType) {
  std::string lower = lowercase(contentType);
  auto at = lower.find("charset=");
  if (at == std::string::npos) return std::nullopt;
  std::string name = contentType.substr(at + 8);
  name = name.substr(0, name.find(';'));
  while (!name.empty() && (name.back() == ' ' || name.back() == '"')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '"')) name.erase(0, 1);
  return name;
}

}  // namespace

// --- Creation and class operations -------------------------------------------

std::shared_ptr<HttpRequest> HttpRequest::requestWithURL(const std::string& url) {
  return std::make_shared<HttpRequest>(url);
}

HttpRequest::HttpRequest(const std::string& url) {
  // The global default is copied once here, so a later setDefaultTimeOutSeconds does not change
  // requests that already exist.
  options_.timeOutSeconds = defaultTimeOutSeconds();
  setUrl(url);
}

HttpRequest::~HttpRequest() {
  std::lock_guard lock(lock_);
  // The timer and the retired transfers belong to the loop's thread, so they are only touched from
  // that thread.
  if (statusTimer_ && loop_ && std::this_thread::get_id() == loopThread_) loop_->cancelTimer(*statusTimer_);
  if (transfer_) transfer_->close();
  transfer_.reset();
  if (loop_ && std::this_thread::get_id() == loopThread_) dropRetiredTransfers();
  retiredTransfers_.clear();
  if (connection_) ConnectionPool::shared().removeUnreleased(connection_);
}

double HttpRequest::defaultTimeOutSeconds() {
  std::lock_guard lock(defaultTimeOutMutex());
  return defaultTimeOut();
}

void HttpRequest::setDefaultTimeOutSeconds(double seconds) {
  std::lock_guard lock(defaultTimeOutMutex());
  defaultTimeOut() = seconds;
}

// The locale is taken from LC_ALL, LC_MESSAGES, then LANG, skipping empty, C and POSIX values and
// cutting at the first '.'. For example, LANG=de_DE.UTF-8 on an x86_64 Linux machine gives
// "Corvane 1.0 (x86_64; Linux <release>; de_DE)".
std::string HttpRequest::defaultUserAgentString() {
  utsname system{};
  uname(&system);
  std::string locale = "en_US";
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(name); v && *v && std::string(v) != "C" && std::string(v) != "POSIX") {
      locale = v;
      locale = locale.substr(0, locale.find('.'));
      break;
    }
  }
  return std::string(kAppName) + " " + kAppVersion + " (" + system.machine + "; " + system.sysname + " " +
         system.release + "; " + locale + ")";
}

void HttpRequest::expirePersistentConnections() { ConnectionPool::shared().expireAll(); }

std::vector<HttpCookie> HttpRequest::sessionCookies() { return CookieStorage::sessionCookies().all(); }

void HttpRequest::addSessionCookie(const HttpCookie& cookie) { CookieStorage::sessionCookies().add(cookie); }

// Forgets every session credential, for servers and for proxies, and empties both cookie stores.
void HttpRequest::clearSession() {
  SessionCredentialStore::servers().clear();
  SessionCredentialStore::proxies().clear();
  CookieStorage::sessionCookies().clear();
  CookieStorage::shared().clear();
}

std::string HttpRequest::url() const {
  std::lock_guard lock(lock_);
  return urlText_;
}

void HttpRequest::setUrl(const std::string& url) {
  std::lock_guard lock(lock_);
  urlText_ = url;
  // When parsing fails, url_ is left empty, and main reports this as kBadUrlDescription.
  url_ = Url::parse(url);
}

std::string HttpRequest::originalURL() const {
  std::lock_guard lock(lock_);
  return originalURL_;
}

std::optional<std::string> HttpRequest::temporaryFileDownloadPath() const {
  std::lock_guard lock(lock_);
  // Once a download exists, its own temporary path takes precedence over the configured one.
  if (download_ && download_->temporaryPath()) return download_->temporaryPath();
  return options_.temporaryFileDownloadPath;
}

// --- Credentials ---------------------------------------------------------------

std::optional<std::string> HttpRequest::username() const {
  std::lock_guard lock(lock_);
  return server_.username;
}

void HttpRequest::setUsername(const std::string& v) {
  std::lock_guard lock(lock_);
  server_.username = v;
}

void HttpRequest::setPassword(std::string_view v) {
  std::lock_guard lock(lock_);
  server_.password.emplace(v);
}

std::optional<std::string> HttpRequest::domain() const {
  std::lock_guard lock(lock_);
  return server_.domain;
}

void HttpRequest::setDomain(const std::string& v) {
  std::lock_guard lock(lock_);
  server_.domain = v;
}

void HttpRequest::setProxyUsername(const std::string& v) {
  std::lock_guard lock(lock_);
  proxy_.username = v;
}

void HttpRequest::setProxyPassword(std::string_view v) {
  std::lock_guard lock(lock_);
  proxy_.password.emplace(v);
}

void HttpRequest::setProxyDomain(const std::string& v) {
  std::lock_guard lock(lock_);
  proxy_.domain = v;
}

// mainRequest_ is a raw back pointer: the HEAD copy writes its error and its counted download size
// into this request, so this request must outlive the copy.
std::shared_ptr<HttpRequest> HttpRequest::HEADRequest() const {
  std::lock_guard lock(lock_);
  auto head = requestWithURL(urlText_);
  head->setRequestMethod("HEAD");
  head->requestHeaders_ = requestHeaders_;
  head->requestCookies_ = requestCookies_;
  head->server_.copyGivenFrom(server_);
  head->proxy_.copyGivenFrom(proxy_);
  // The copy only asks for the size: no body, no download file.
  head->options_ = options_;
  head->options_.downloadDestinationPath.reset();
  head->options_.temporaryFileDownloadPath.reset();
  head->options_.allowResumeForFileDownloads = false;
  head->options_.shouldCompressRequestBody = false;
  head->mainRequest_ = const_cast<HttpRequest*>(this);
  return head;
}

// --- Body --------------------------------------------------------------------

void HttpRequest::appendPostData(std::span<const uint8_t> data) {
  // When streaming from disk is off, the bytes simply accumulate in memory.
  if (!options_.shouldStreamPostDataFromDisk) {
    postBody_.insert(postBody_.end(), data.begin(), data.end());
    return;
  }
  // The first disk append creates the temporary file and closes its descriptor. Every call then
  // reopens the file by path in append mode. A failure is kept in error_, and main reports it when
  // the request starts.
  if (!postBodyFilePath_) {
    postBodyFile_ = makeBodyFile();
    if (!postBodyFile_) {
      error_ = makeHttpError(kFileManagementError,
                             formatHttpText(kFileAttributesFormat, platform::FileLocations::dataDirectory().c_str()));
      return;
    }
    postBodyFile_->closeDescriptor();
    postBodyFilePath_ = postBodyFile_->path();
  }
  platform::UniqueFile f(std::fopen(postBodyFilePath_->c_str(), "ab"));
  if (!f || std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) {
    error_ = makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, postBodyFilePath_->c_str()));
  }
}

void HttpRequest::appendPostDataFromFile(const std::string& path) {
  platform::UniqueFile in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    error_ = makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, path.c_str()));
    return;
  }
  uint8_t buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) appendPostData(std::span<const uint8_t>(buffer, n));
}

void HttpRequest::buildPostBody() {
  // Runs once per request. A 303 redirect clears the body, but it does not rebuild it.
  if (haveBuiltPostBody_) return;
  haveBuiltPostBody_ = true;
  bool hasBody = false;
  if (postBodyFilePath_) {
    std::string path = *postBodyFilePath_;
    if (options_.shouldCompressRequestBody) {
      compressedBodyFile_ = makeBodyFile();
      if (compressedBodyFile_) compressedBodyFile_->closeDescriptor();
      // The compressed copy goes into a second temporary file, leaving the original intact for
      // later attempts.
      if (!compressedBodyFile_ || GzipCodec::compressDataFromFile(path, compressedBodyFile_->path()) != 0) {
        failWithError(makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, path.c_str())));
        return;
      }
      path = compressedBodyFile_->path();
    }
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
      failWithError(makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, path.c_str())));
      return;
    }
    postLength_ = size;
    hasBody = true;
  } else if (!postBody_.empty()) {
    if (options_.shouldCompressRequestBody) {
      // If compression yields nothing, the uncompressed body is sent instead.
      if (auto compressed = GzipCodec::compressData(postBody_)) postBody_ = std::move(*compressed);
    }
    postLength_ = postBody_.size();
    hasBody = true;
  }
  if (hasBody) {
    // Any body forces GET, DELETE and HEAD to POST. For example, a 10-byte GET body goes out as
    // POST with Content-Length 10.
    if (requestMethod_ == "GET" || requestMethod_ == "DELETE" || requestMethod_ == "HEAD") requestMethod_ = "POST";
    requestHeaders_.set("Content-Length", std::to_string(postLength_));
  }
}

// --- Running -----------------------------------------------------------------

void HttpRequest::startSynchronous() {
  inProgress_ = true;
  {
    std::lock_guard lock(lock_);
    if (!cancelled_ && !done_) {
      isSynchronous_ = true;
      loop_ = &RunLoop::current();
      loopThread_ = std::this_thread::get_id();
      // main runs while lock_ is held, which keeps other threads from changing state until the
      // transfer is set up.
      main();
    }
  }
  // loop_ is only set once a run has begun. The loop then turns until done_ is set, whether by
  // finishing, failing or a cancel from another thread.
  if (loop_ && std::this_thread::get_id() == loopThread_) {
    loop_->runUntil([this] { return done_.load(); }, 1e9);
    std::lock_guard lock(lock_);
    // Transfers are closed here on the loop's thread before returning, so none of them outlive the
    // run.
    closeTransfer();
    dropRetiredTransfers();
    // A request cancelled from another thread left its timer on this loop.
    if (statusTimer_) loop_->cancelTimer(*statusTimer_);
    statusTimer_.reset();
  }
  inProgress_ = false;
}

void HttpRequest::startAsynchronous() {
  std::lock_guard lock(lock_);
  if (cancelled_ || done_) return;
  inProgress_ = true;
  loop_ = &RunLoop::current();
  loopThread_ = std::this_thread::get_id();
  // Returns as soon as the transfer starts. Results arrive later through the Listener callbacks on
  // this thread's loop.
  main();
}

void HttpRequest::start() {
  // shared_from_this requires that a shared_ptr already owns the request, as requestWithURL
  // provides. The captured pointer keeps the request alive for the whole background run.
  auto self = shared_from_this();
  RunLoop::performInBackground([self] { self->startSynchronous(); });
}

void HttpRequest::main() {
  std::lock_guard lock(lock_);
  complete_ = false;
  // An error stored earlier, for example by appendPostData, fails the request before anything is
  // sent.
  if (error_) {
    failWithError(*error_);
    return;
  }
  if (!url_) {
    failWithError(makeHttpError(kUnableToCreateRequestErrorType, kBadUrlDescription));
    return;
  }
  buildPostBody();
  // Each build step may call failWithError, which sets done_. Hence the check after every step.
  if (done_) return;
  // A 303 redirect clears the headers and resets this flag, so cookies, User-Agent and Range are
  // rebuilt for the new URL.
  if (!haveBuiltRequestHeaders_) buildRequestHeaders();
  if (done_) return;
  if (!chooseProxy()) {
    failWithError(makeHttpError(kInternalErrorWhileBuildingRequestType, kProxyInformationDescription));
    return;
  }
  applyAuthorizationHeader();
  startRequest();
}

void HttpRequest::buildRequestHeaders() {
  // The flag is set before any work, so a failure partway through is not retried on the next call
  // to main.
  haveBuiltRequestHeaders_ = true;
  applyCookieHeader();
  if (!requestHeaders_.contains("User-Agent")) requestHeaders_.set("User-Agent", defaultUserAgentString());
  if (options_.allowCompressedResponse) requestHeaders_.set("Accept-Encoding", "gzip");
  if (options_.shouldCompressRequestBody) requestHeaders_.set("Content-Encoding", "gzip");
  if (downloadsToFile() && !download_) {
    download_ = std::make_unique<DownloadFile>(*options_.downloadDestinationPath, options_.temporaryFileDownloadPath,
                                               options_.allowResumeForFileDownloads);
  }
  if (download_) {
    std::optional<Error> failure;
    // resumableSize returns nullopt and fills failure on error. It returns 0 when there is nothing
    // to resume.
    auto size = download_->resumableSize(failure);
    if (!size) {
      failWithError(*failure);
      return;
    }
    partialDownloadSize_ = *size;
    // A partial file of 4096 bytes, for example, yields "Range: bytes=4096-".
    if (*size > 0) requestHeaders_.set("Range", "bytes=" + std::to_string(*size) + "-");
  }
}

void HttpRequest::applyCookieHeader() {
  // Stored cookies for the URL come first, followed by explicitly given ones, joined as "a=1;
  // b=2". An empty list removes any stale Cookie header, for example one left from before a
  // redirect.
  std::vector<HttpCookie> cookies;
  if (options_.useCookiePersistence && url_) cookies = CookieStorage::shared().cookiesForUrl(*url_);
  cookies.insert(cookies.end(), requestCookies_.begin(), requestCookies_.end());
  if (cookies.empty()) {
    requestHeaders_.remove("Cookie");
    return;
  }
  std::string header;
  for (const auto& c : cookies) header += (header.empty() ? "" : "; ") + c.name + "=" + c.value;
  requestHeaders_.set("Cookie", header);
}

void HttpRequest::addBasicAuthenticationHeaderWithUsername(const std::string& username, std::string_view password) {
  requestHeaders_.set("Authorization", BasicAuthentication::headerValue(username, password));
}

void HttpRequest::applyAuthorizationHeader() {
  // Credentials are only added in advance when this option is set. Otherwise they are sent only
  // after a 401 or 407 challenge.
  if (!options_.shouldPresentCredentialsBeforeChallenge) return;
  std::optional<StoredAuthentication> record;
  if (options_.useSessionPersistence) record = findSessionAuthenticationCredentials();
  // Basic is sent only for a username and password with no domain, and only when the session
  // record is not known to need another scheme.
  if (server_.username && server_.password && !server_.domain) {
    if (!(record && record->scheme != HttpAuthentication::kBasic)) {
      addBasicAuthenticationHeaderWithUsername(*server_.username, server_.password->view());
    }
  }
  // A stored record applies only when no Authorization header has been set yet, either by the line
  // above or by the caller.
  if (record && !requestHeaders_.contains("Authorization")) {
    if (record->authentication) {
      applyStoredAuthorization(server_, record);
    } else {
      addBasicAuthenticationHeaderWithUsername(record->credentials->username, record->credentials->password.view());
    }
  }
  if (options_.useSessionPersistence) {
    auto proxyRecord = findSessionProxyAuthenticationCredentials();
    if (proxyRecord && proxyRecord->authentication) applyStoredAuthorization(proxy_, proxyRecord);
  }
}

void HttpRequest::applyStoredAuthorization(AuthenticationTarget& target,
                                           const std::optional<StoredAuthentication>& record) {
  // record, its authentication and url_ must all be present here. The value covers the current
  // method and request target.
  auto value = record->authentication->authorizationFor(*record->credentials, requestMethod_, url_->requestTarget());
  if (value) {
    requestHeaders_.set(target.authorizationFieldName(), *value);
  } else {
    // When no value can be produced, the record is dropped from its session store so it is not
    // offered again.
    target.sessionStore().remove(record->credentials);
  }
}

bool HttpRequest::chooseProxy() {
  // An explicit proxy host takes precedence. A PAC URL without a host returns false, and the
  // callers turn that into a proxy error. Otherwise the system settings fill in the host and port,
  // so the second call from startRequest changes nothing.
  if (!options_.proxyHost || options_.proxyHost->empty()) {
    if (options_.PACurl) return false;  // automatic proxy configuration scripts are not evaluated
    if (auto proxy = ProxySettings::proxyForUrl(*url_)) {
      options_.proxyHost = proxy->host;
      options_.proxyPort = proxy->port;
    }
  }
  return true;
}

void HttpRequest::startRequest() {
  std::lock_guard lock(lock_);
  // Runs again for retries, redirects and the one retry after a disconnect, so every per-attempt
  // counter below is reset each time.
  if (cancelled_ || done_) return;
  notifyOnMainThread([](HttpRequest& r) {
    if (r.queue_) r.queue_->requestDidStart(r);
    if (r.delegate_) r.delegate_->requestStarted(r);
  });
  downloadComplete_ = false;
  complete_ = false;
  totalBytesRead_ = 0;
  // Only the first attempt records originalURL_, so it keeps the URL the caller gave even after
  // redirects.
  if (redirectCount_ == 0) originalURL_ = urlText_;
  totalBytesSent_ = 0;
  lastBytesSent_ = 0;
  if (options_.shouldResetProgressIndicators) contentLength_ = 0;
  response_ = HttpResponse{};
  authenticationNeeded_ = kNoAuthenticationNeeded;
  closeTransfer();
  dropRetiredTransfers();

  CurlTransfer::Options transferOptions;
  transferOptions.method = requestMethod_;
  transferOptions.url = url_->transportString();
  transferOptions.httpVersionOne = options_.useHTTPVersionOne;
  transferOptions.headers = requestHeaders_.fields();
  // A body file passes its length even when it is 0 bytes. A memory body passes its length only
  // when it is non-empty.
  if (postLength_ > 0 || postBodyFilePath_) transferOptions.bodyLength = postLength_;
  transferOptions.validatesSecureCertificate = options_.validatesSecureCertificate;
  transferOptions.certificateAuthorityFile = options_.certificateAuthorityFile;
  if (!chooseProxy()) {
    failWithError(makeHttpError(kInternalErrorWhileBuildingRequestType, kProxyInformationDescription));
    return;
  }
  // The proxy is given as "host:port", for example "proxy.local:8080", and only when the port is
  // positive.
  if (options_.proxyHost && !options_.proxyHost->empty() && options_.proxyPort > 0) {
    transferOptions.proxy = *options_.proxyHost + ":" + std::to_string(options_.proxyPort);
  }

  bodyStream_.reset();
  if (postBodyFilePath_) {
    // The gzip copy is read if buildPostBody made one.
    const std::string& path = compressedBodyFile_ ? compressedBodyFile_->path() : *postBodyFilePath_;
    bodyStream_ = MeteredInputStream::inputStreamWithFileAtPath(path, this);
    if (!bodyStream_) {
      failWithError(makeHttpError(kInternalErrorWhileBuildingRequestType, kUnableToCreateStreamDescription));
      return;
    }
  } else if (postLength_ > 0) {
    bodyStream_ = MeteredInputStream::inputStreamWithData(postBody_, this);
  }

  CURLM* multi = nullptr;
  ConnectionPool::shared().expireIdle();
  // A pooled connection needs both a host and a scheme. The previous record is handed back to
  // acquire, and the record's stream provides the multi handle.
  if (options_.shouldAttemptPersistentConnection && !url_->host().empty() && !url_->scheme().empty()) {
    connection_ = ConnectionPool::shared().acquire(*url_, connection_, ConnectionPool::shared().nextRequestNumber());
    multi = connection_->stream.get();
  } else {
    // Without persistence, the transfer is told not to reuse its connection, and any record held
    // from an earlier attempt is given back.
    transferOptions.forbidReuse = true;
    if (connection_) releaseConnection();
    connection_.reset();
  }

  transfer_ = std::make_shared<CurlTransfer>(*loop_, static_cast<CurlTransfer::Listener&>(*this), multi,
                                             std::move(transferOptions));
  if (!transfer_->start()) {
    // A transfer that never started leaves its connection unfit for reuse.
    connectionCanBeReused_ = false;
    closeTransfer();
    failWithError(makeHttpError(kInternalErrorWhileBuildingRequestType, kUnableToStartDescription));
    return;
  }
  lastActivityTime_ = Date::now();
  // The timer is added once and repeats. markDone or checkStatus cancels it once the request is
  // done.
  if (!statusTimer_) {
    statusTimer_ = loop_->addTimer(kStatusCheckInterval, true, [this] { checkStatus(); });
  }
}

// --- Receiving ---------------------------------------------------------------

void HttpRequest::transferReceivedResponse(CurlTransfer& transfer, int statusCode, const std::string& statusLine,
                                           const std::string& httpVersion, const HttpHeaders& headers) {
  std::lock_guard lock(lock_);
  // A callback from a retired or replaced transfer, for example after a retry, is ignored. The
  // other three callbacks check the same thing.
  if (&transfer != transfer_.get() || cancelled_ || done_) return;
  readResponseHeaders(statusCode, statusLine, httpVersion, headers);
}

void HttpRequest::readResponseHeaders(int statusCode, const std::string& statusLine, const std::string& httpVersion,
                                      const HttpHeaders& headers) {
  response_.statusCode = statusCode;
  response_.statusMessage = statusLine;
  response_.headers = headers;
  // A 401 is treated as a challenge only when answersServerChallenges is set; otherwise it stays
  // an ordinary response. A 407 is always a challenge.
  if (statusCode == 401 && options_.answersServerChallenges) {
    authenticationNeeded_ = kServerAuthenticationNeeded;
  } else if (statusCode == 407) {
    authenticationNeeded_ = kProxyAuthenticationNeeded;
  } else if (!server_.authentication && server_.username && server_.password && options_.useSessionPersistence) {
    // Credentials that worked without an authentication object (pre-emptive Basic).
    if (!basicCredentials_) {
      // The shared credentials are created once and reused, so every response stores the same
      // object.
      basicCredentials_ = std::make_shared<HttpCredentials>(
          HttpCredentials{*server_.username, server_.password->clone(), std::nullopt});
    }
    SessionCredentialStore::servers().store(
        StoredAuthentication{basicCredentials_, urlText_, HttpAuthentication::kBasic, nullptr, std::nullopt});
  }
  if (auto length = headers.get("Content-Length")) {
    // strtoull returns 0 for a non-numeric value. The size is added to the queue only once per
    // request, and only for a status below 300.
    contentLength_ = std::strtoull(length->c_str(), nullptr, 10);
    if (options_.showAccurateProgress && statusCode < 300 && !downloadSizeCounted_) {
      int64_t size = static_cast<int64_t>(contentLength_.load());
      reportToQueue([size](HttpRequestQueue& q) { q.incrementDownloadSizeBy(size); });
      downloadSizeCounted_ = true;
      // The HEAD copy counted the size of the request it was made for.
      if (mainRequest_ && requestMethod_ == "HEAD") mainRequest_->downloadSizeCounted_ = true;
    }
  }
  response_.encoding = options_.defaultResponseEncoding;
  if (auto type = headers.get("Content-Type")) {
    auto charset = charsetOf(*type);
    // A charset is used only if iconv knows it. Otherwise the configured default encoding stays.
    if (charset && platform::IconvConverter::knows(*charset)) response_.encoding = *charset;
  }
  for (const auto& field : headers.getAll("Set-Cookie")) {
    // Each Set-Cookie field is parsed against the current URL. Fields that fail to parse are
    // skipped.
    if (auto cookie = HttpCookie::fromSetCookie(field, *url_)) {
      response_.cookies.push_back(*cookie);
      if (options_.useCookiePersistence) {
        CookieStorage::shared().add(*cookie);
        CookieStorage::sessionCookies().add(*cookie);
      }
    }
  }
  readRedirect(statusCode, headers);
  readKeepAlive(httpVersion, headers);
}

void HttpRequest::readRedirect(int statusCode, const HttpHeaders& headers) {
  // Only 301, 302, 303 and 307 redirect. Any other 3xx is returned to the caller as it is.
  if (!options_.shouldRedirect || !(statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307)) {
    return;
  }
  auto location = headers.get("Location");
  if (!location) return;
  auto target = url_->resolve(*location);
  if (!target) return;
  // A 307, or a 301 or 302 in RFC 2616 mode, keeps the method and body, and cookies are reapplied
  // for the new URL. A 303 always switches to GET, as do 301 and 302 otherwise.
  if (statusCode == 307 || (statusCode != 303 && options_.shouldUseRFC2616RedirectBehaviour)) {
    url_ = target;
    urlText_ = target->string();
    requestCookies_.clear();
    applyCookieHeader();
  } else {
    requestMethod_ = "GET";
    postBody_.clear();
    postBodyFilePath_.reset();
    postLength_ = 0;
    // Every header is dropped, including the caller's own. main then rebuilds the defaults because
    // haveBuiltRequestHeaders_ is false.
    requestHeaders_.clear();
    haveBuiltRequestHeaders_ = false;
    url_ = target;
    urlText_ = target->string();
    requestCookies_.clear();
  }
  needsRedirect_ = true;
}

void HttpRequest::readKeepAlive(const std::string& httpVersion, const HttpHeaders& headers) {
  if (!options_.shouldAttemptPersistentConnection) {
    connectionCanBeReused_ = false;
    return;
  }
  // For example, HTTP/1.1 without a Connection field is reusable. HTTP/1.0 is reusable only with
  // "keep-alive". "close" always prevents reuse.
  std::string connection = lowercase(headers.get("Connection").value_or(""));
  bool http10 = httpVersion == "HTTP/1.0";
  connectionCanBeReused_ = connection != "close" && (!http10 || connection == "keep-alive");
  connectionIdleLifetime_ = options_.persistentConnectionTimeoutSeconds;
  if (auto keepAlive = headers.get("Keep-Alive")) {
    // "Keep-Alive: timeout=5, max=100" keeps the connection for 5 idle seconds. "timeout=5" alone
    // gives max -1, so the connection is not reused.
    long timeout = keepAliveNumber(*keepAlive, "timeout");
    long max = keepAliveNumber(*keepAlive, "max");
    if (max <= kMinimumKeepAliveMax) connectionCanBeReused_ = false;
    if (timeout >= 0) connectionIdleLifetime_ = static_cast<double>(timeout);
  }
}

bool HttpRequest::transferReceivedData(CurlTransfer& transfer, const uint8_t* bytes, size_t length) {
  std::lock_guard lock(lock_);
  if (&transfer != transfer_.get() || cancelled_ || done_) return false;
  totalBytesRead_ += length;
  lastActivityTime_ = Date::now();
  if (options_.showAccurateProgress && response_.statusCode < 300) {
    reportToQueue([length](HttpRequestQueue& q) { q.incrementBytesDownloadedBy(length); });
  }
  if (!download_) {
    response_.rawBody.insert(response_.rawBody.end(), bytes, bytes + length);
    return true;
  }
  // The body of a redirect or of a challenge is not the download.
  if (needsRedirect_ || authenticationNeeded_) return true;
  fileError_ = download_->write(bytes, length, resumingDownload());
  // A false return comes paired with fileError_. transferFinished recognizes the resulting
  // CURLE_WRITE_ERROR as the file error and not a network failure.
  return !fileError_;
}

size_t HttpRequest::transferReadBody(CurlTransfer& transfer, uint8_t* buffer, size_t length) {
  std::lock_guard lock(lock_);
  if (&transfer != transfer_.get() || cancelled_) return CURL_READFUNC_ABORT;
  // Returning 0 signals the end of the body. Without a stream, this means no body is sent.
  return bodyStream_ ? bodyStream_->read(buffer, length) : 0;
}

void HttpRequest::transferFinished(CurlTransfer& transfer, CURLcode result, const std::string& errorText) {
  std::lock_guard lock(lock_);
  if (&transfer != transfer_.get() || cancelled_ || done_) return;
  // A write error caused by the download file goes through handleStreamComplete, which abandons
  // the file and reports fileError_.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && fileError_)) {
    handleStreamError(result, errorText);
    return;
  }
  handleStreamComplete();
  afterStreamEvent();
}

void HttpRequest::handleStreamError(CURLcode result, const std::string& errorText) {
  // This is read before cancelLoad closes the transfer, because the transfer is what knows whether
  // its connection was reused.
  bool reused = transfer_ && transfer_->reusedConnection();
  cancelLoad();
  if (error_) return;
  // A kept connection the server closed meanwhile: try once more on a new one.
  bool disconnected = result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
  // retriedAfterDisconnect_ is never reset, so only one such retry happens per request.
  if (disconnected && reused && !retriedAfterDisconnect_) {
    retriedAfterDisconnect_ = true;
    removeConnection();
    startRequest();
    return;
  }
  Error underlying(kUnderlyingErrorDomain, static_cast<int>(result), errorText);
  std::string description = isSslError(result) ? formatHttpText(kSslProblemFormat, errorText.c_str())
                                               : std::string(kConnectionFailureDescription);
  failWithError(makeHttpError(kConnectionFailureErrorType, description).withUnderlyingError(underlying));
}

void HttpRequest::handleStreamComplete() {
  // totalBytesSent_ is read before closeTransfer drops the transfer.
  downloadComplete_ = true;
  if (transfer_) totalBytesSent_ = transfer_->bytesSent();
  complete_ = true;
  bodyStream_.reset();
  if (download_) {
    if (fileError_) {
      download_->abandon();
    } else if (!authenticationNeeded_ && !needsRedirect_) {
      // Only the final response replaces the destination.
      fileError_ = download_->finish(response_.isGzipEncoded());
    }
  }
  closeTransfer();
  if (connection_) {
    // A reusable connection returns to the pool with the idle lifetime from readKeepAlive.
    // Otherwise it is removed from the pool.
    if (connectionCanBeReused_) {
      releaseConnection();
    } else {
      removeConnection();
    }
  }
  // An intermediate response, a redirect or a challenge, neither finishes nor fails here.
  // afterStreamEvent continues from it.
  if (!needsRedirect_ && !authenticationNeeded_) {
    if (fileError_) {
      failWithError(*fileError_);
    } else {
      requestFinished();
    }
  }
}

void HttpRequest::afterStreamEvent() {
  if (!downloadComplete_ || done_) return;
  // A redirect is handled before a challenge, in case both flags are set.
  if (needsRedirect_) {
    performRedirect();
  } else if (authenticationNeeded_ == kServerAuthenticationNeeded) {
    attemptToApplyCredentialsAndResume(server_);
  } else if (authenticationNeeded_ == kProxyAuthenticationNeeded) {
    attemptToApplyCredentialsAndResume(proxy_);
  }
}

void HttpRequest::performRedirect() {
  ++redirectCount_;
  if (redirectCount_ > kMaximumRedirects) {
    failWithError(makeHttpError(kTooMuchRedirectionErrorType, kTooManyRedirectsDescription));
    return;
  }
  needsRedirect_ = false;
  // main reruns the whole pipeline for the new URL, reusing the body and headers unless
  // readRedirect cleared them.
  main();
}

// --- Status timer, cancel, failure -------------------------------------------

void HttpRequest::checkStatus() {
  std::lock_guard lock(lock_);
  if (done_) {
    if (statusTimer_) loop_->cancelTimer(*statusTimer_);
    statusTimer_.reset();
    return;
  }
  if (cancelled_ || complete_ || !transfer_) return;
  // For example, with a timeout of 10 seconds and 12 idle seconds, a GET times out. A POST waits
  // until more than 15 seconds have passed.
  double idle = Date::now().timeIntervalSince1970() - lastActivityTime_.timeIntervalSince1970();
  bool timedOut = false;
  if (options_.timeOutSeconds > 0 && idle > options_.timeOutSeconds) {
    // The send buffer size is not known here, so a request with a body gets
    // the longer allowance.
    timedOut = postLength_ == 0 || idle > options_.timeOutSeconds * 1.5;
  }
  if (timedOut) {
    // Each retry uses a fresh connection. Once numberOfTimesToRetryOnTimeout retries are used up,
    // the request fails.
    if (retryCount_ < options_.numberOfTimesToRetryOnTimeout) {
      ++retryCount_;
      removeConnection();
      closeTransfer();
      startRequest();
      return;
    }
    failWithError(makeHttpError(kRequestTimedOutErrorType, kTimedOutDescription));
    cancelLoad();
    return;
  }
  // Upload progress is polled from the transfer. Any rise counts as activity, so a slow but moving
  // upload does not time out. Going from 4096 to 8192 sent bytes reports 4096.
  if (postLength_ > 0 && transfer_) {
    uint64_t sent = transfer_->bytesSent();
    if (sent > lastBytesSent_) {
      lastActivityTime_ = Date::now();
      uint64_t delta = sent - lastBytesSent_;
      if (options_.showAccurateProgress) {
        reportToQueue([delta](HttpRequestQueue& q) { q.incrementBytesUploadedBy(delta); });
      }
      lastBytesSent_ = sent;
      totalBytesSent_ = sent;
    }
  }
}

void HttpRequest::closeTransfer() {
  if (!transfer_) return;
  if (loop_ && std::this_thread::get_id() == loopThread_) {
    transfer_->close();
    // On the loop's thread, the transfer is closed at once and kept in retiredTransfers_ instead
    // of being freed here.
    retiredTransfers_.push_back(std::move(transfer_));
  } else if (loop_) {
    // The transfer belongs to the loop's thread: close it there, keeping its
    // connection record alive until then. Until it is closed its events are
    // ignored, since this request may be freed first; a synchronous run
    // closes it itself before it returns.
    transfer_->detach();
    retiredTransfers_.push_back(transfer_);
    loop_->post([transfer = std::move(transfer_), record = connection_] { transfer->close(); });
  }
  transfer_.reset();
}

void HttpRequest::dropRetiredTransfers() {
  // A transfer another thread's cancel handed to this loop is closed now, not
  // when the loop next turns, by which time this request may be gone.
  for (const auto& retired : retiredTransfers_) retired->close();
  retiredTransfers_.clear();
}

void HttpRequest::cancelLoad() {
  closeTransfer();
  bodyStream_.reset();
  if (download_) {
    download_->abandon();
  } else {
    // The partial response is discarded: a download file is abandoned, or the in-memory body is
    // cleared.
    response_.rawBody.clear();
  }
  // The gzip copy of a streamed body stays for the next attempt (a retry, a
  // challenge answered); it goes when the request ends.
  response_.headers.clear();
}

void HttpRequest::cancel() {
  std::lock_guard lock(lock_);
  if (cancelled_ || done_) return;
  // The error is recorded before cancelled_ is set. Once cancelled_ is true, failWithError would
  // only mark the request done, without storing the error or notifying anyone.
  failWithError(makeHttpError(kRequestCancelledErrorType, kCancelledDescription));
  cancelled_ = true;
  complete_ = true;
  cancelLoad();
  // The empty task only wakes the loop so that runUntil checks done_ again.
  if (loop_) loop_->post([] {});  // wakes a synchronous run so that it returns
}

void HttpRequest::releaseConnection() {
  // The lifetime comes from readKeepAlive, or from the configured default when the response had no
  // timeout.
  if (connection_) ConnectionPool::shared().release(connection_, connectionIdleLifetime_);
}

void HttpRequest::removeConnection() {
  if (!connection_) return;
  ConnectionPool::shared().remove(connection_);
  if (transfer_) {
    // The transfer still uses the record's handle; it goes with the transfer.
    closeTransfer();
  }
  connection_.reset();
}

// Authentication and redirect-limit errors follow a complete response, so their connection may
// still return to the pool. Every other error drops both the transfer and the connection.
void HttpRequest::failWithError(const Error& error) {
  std::lock_guard lock(lock_);
  complete_ = true;
  if (error.code() != kAuthenticationErrorType && error.code() != kTooMuchRedirectionErrorType) {
    closeTransfer();
    removeConnection();
  } else if (connection_ && connectionCanBeReused_) {
    releaseConnection();
  }
  // A cancelled request, or one already done with an error, is only marked done. The first error
  // stays, and listeners hear once.
  if (cancelled_ || (error_ && done_)) {
    markDone();
    return;
  }
  error_ = error;
  // A HEAD copy passes its error on to the request it was made for.
  if (mainRequest_) {
    std::lock_guard mainLock(mainRequest_->lock_);
    mainRequest_->error_ = error;
  }
  if (download_) download_->abandon();
  markDone();
  notifyOnMainThread([](HttpRequest& r) {
    if (r.queue_) r.queue_->requestDidFail(r);
    if (r.delegate_) r.delegate_->requestFailed(r);
  });
}

void HttpRequest::requestFinished() {
  markDone();
  notifyOnMainThread([](HttpRequest& r) {
    if (r.queue_) r.queue_->requestDidFinish(r);
    if (r.delegate_) r.delegate_->requestFinished(r);
  });
}

void HttpRequest::publishResponse() {
  // The snapshot is a copy, so the result accessors can read it without taking lock_.
  auto published = std::make_shared<HttpResponse>(response_);
  published->error = error_;
  published_.store(std::move(published));
}

void HttpRequest::markDone() {
  // Both temporary body files are released when the request ends, including the gzip copy that
  // cancelLoad kept.
  compressedBodyFile_.reset();
  postBodyFile_.reset();
  if (statusTimer_ && loop_ && std::this_thread::get_id() == loopThread_) {
    loop_->cancelTimer(*statusTimer_);
    statusTimer_.reset();
  }
  // Readers see the outcome as soon as done_ says the request ended.
  publishResponse();
  done_ = true;
  // A synchronous run keeps inProgress_ set until startSynchronous itself returns.
  if (!isSynchronous_) inProgress_ = false;
}

void HttpRequest::notifyOnMainThread(std::function<void(HttpRequest&)> task) {
  // Nothing is posted when no delegate or queue is listening. On the main thread the task runs
  // inline.
  if (!delegate_ && !queue_) return;
  if (RunLoop::isMainThread()) {
    task(*this);
    return;
  }
  // When a shared_ptr owns the request, the posted task holds it alive. Otherwise it falls back to
  // the raw pointer.
  auto self = weak_from_this().lock();
  HttpRequest* raw = this;
  RunLoop::performOnMainThread([task = std::move(task), self, raw] { task(self ? *self : *raw); }, false);
}

void HttpRequest::reportToQueue(std::function<void(HttpRequestQueue&)> task) {
  // The queue pointer is captured when the call is made, so the posted task uses the queue as it
  // was at that moment.
  HttpRequestQueue* queue = queue_;
  if (!queue) return;
  if (RunLoop::isMainThread()) {
    task(*queue);
  } else {
    RunLoop::performOnMainThread([task = std::move(task), queue] { task(*queue); }, false);
  }
}

// --- Results -----------------------------------------------------------------

int32_t HttpRequest::responseStatusCode() const {
  // These accessors read the snapshot from markDone. Until one is published they return 0 or empty
  // values.
  auto r = response();
  return r ? r->statusCode : 0;
}

std::string HttpRequest::responseStatusMessage() const {
  auto r = response();
  return r ? r->statusMessage : std::string();
}

HttpHeaders HttpRequest::responseHeaders() const {
  auto r = response();
  return r ? r->headers : HttpHeaders();
}

std::vector<HttpCookie> HttpRequest::responseCookies() const {
  auto r = response();
  return r ? r->cookies : std::vector<HttpCookie>();
}

std::string HttpRequest::responseEncoding() const {
  auto r = response();
  return r ? r->encoding : std::string();
}

std::vector<uint8_t> HttpRequest::responseData() const {
  auto r = response();
  return r ? r->data() : std::vector<uint8_t>();
}

std::string HttpRequest::responseString() const {
  auto r = response();
  return r ? r->text() : std::string();
}

std::optional<Error> HttpRequest::error() const {
  auto r = response();
  // The error comes from the published snapshot, so it shows only once the request has ended.
  return r ? r->error : std::nullopt;
}

bool HttpRequest::connectionCanBeReused() const {
  std::lock_guard lock(lock_);
  return connectionCanBeReused_;
}

std::optional<uint64_t> HttpRequest::connectionId() const {
  std::lock_guard lock(lock_);
  if (!connection_) return std::nullopt;
  // Returns the pooled connection's id, or nothing when the request holds no pooled connection.
  return connection_->id;
}

}  // namespace corvane

#include "http/HttpRequest.h"

#include <iconv.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "http/CookieStorage.h"
#include "http/GzipCodec.h"
#include "http/MeteredInputStream.h"
#include "http/PlatformCredentialStore.h"
#include "http/ProxySettings.h"
#include "platform/Random.h"

namespace corvane {

using platform::Date;
using platform::Error;
using platform::RunLoop;

namespace {

constexpr double kStatusCheckInterval = 0.25;
constexpr int kMaximumRedirects = 5;
constexpr int kMinimumKeepAliveMax = 5;
constexpr const char* kAppName = "Corvane";
constexpr const char* kAppVersion = "1.0";
constexpr const char* kUnderlyingErrorDomain = "CurlErrorDomain";

std::mutex& defaultTimeOutMutex() {
  static std::mutex m;
  return m;
}
double& defaultTimeOut() {
  static double seconds = 10;
  return seconds;
}

std::string lowercase(const std::string& s) { return HttpHeaders::lowercase(s); }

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
  std::string lower = lowercase(field);
  auto at = lower.find(name + "=");
  if (at == std::string::npos) return -1;
  return std::strtol(lower.c_str() + at + name.size() + 1, nullptr, 10);
}

std::string uniqueTemporaryPath() {
  auto bytes = platform::randomUuid();
  static const char* digits = "0123456789ABCDEF";
  std::string name;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) name += '-';
    name += digits[bytes[i] >> 4];
    name += digits[bytes[i] & 15];
  }
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  return (ec ? std::filesystem::path("/tmp") : dir) / name;
}

// Moves a file, copying when the two paths lie on different file systems.
bool moveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::filesystem::remove(to, ec);
    return false;
  }
  std::filesystem::remove(from, ec);
  return true;
}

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

struct IconvClose {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Whether iconv knows the character set.
bool knownEncoding(const std::string& name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

std::string decodeToUtf8(const std::vector<uint8_t>& bytes, const std::string& encoding) {
  iconv_t raw = iconv_open("UTF-8", encoding.c_str());
  if (raw == reinterpret_cast<iconv_t>(-1)) return std::string(bytes.begin(), bytes.end());
  std::unique_ptr<void, IconvClose> cd(raw);
  std::string out(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  size_t inLeft = bytes.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(raw, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
      // Skip a byte that does not decode.
      ++in;
      --inLeft;
    }
  }
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

// --- Creation and class operations -------------------------------------------

std::shared_ptr<HttpRequest> HttpRequest::requestWithURL(const std::string& url) {
  return std::make_shared<HttpRequest>(url);
}

HttpRequest::HttpRequest(const std::string& url) : timeOutSeconds_(defaultTimeOutSeconds()) { setUrl(url); }

HttpRequest::~HttpRequest() {
  std::lock_guard lock(cancelledLock_);
  if (statusTimer_ && loop_ && std::this_thread::get_id() == loopThread_) loop_->cancelTimer(*statusTimer_);
  if (transfer_) transfer_->close();
  transfer_.reset();
  retiredTransfers_.clear();
  if (connection_ && connection_->request) ConnectionPool::shared().remove(connection_);
  if (compressedPostBodyFilePath_) std::remove(compressedPostBodyFilePath_->c_str());
}

double HttpRequest::defaultTimeOutSeconds() {
  std::lock_guard lock(defaultTimeOutMutex());
  return defaultTimeOut();
}

void HttpRequest::setDefaultTimeOutSeconds(double seconds) {
  std::lock_guard lock(defaultTimeOutMutex());
  defaultTimeOut() = seconds;
}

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

void HttpRequest::clearSession() {
  SessionCredentialStore::servers().clear();
  SessionCredentialStore::proxies().clear();
  CookieStorage::sessionCookies().clear();
  CookieStorage::shared().clear();
}

std::string HttpRequest::url() const {
  std::lock_guard lock(cancelledLock_);
  return urlText_;
}

void HttpRequest::setUrl(const std::string& url) {
  std::lock_guard lock(cancelledLock_);
  urlText_ = url;
  url_ = Url::parse(url);
}

std::shared_ptr<HttpRequest> HttpRequest::HEADRequest() const {
  auto head = requestWithURL(urlText_);
  head->setRequestMethod("HEAD");
  head->requestHeaders_ = requestHeaders_;
  head->requestCookies_ = requestCookies_;
  head->username_ = username_;
  head->password_ = password_;
  head->domain_ = domain_;
  head->proxyHost_ = proxyHost_;
  head->proxyPort_ = proxyPort_;
  head->proxyUsername_ = proxyUsername_;
  head->proxyPassword_ = proxyPassword_;
  head->proxyDomain_ = proxyDomain_;
  head->timeOutSeconds_ = timeOutSeconds_;
  head->useSessionPersistence_ = useSessionPersistence_;
  head->useKeychainPersistence_ = useKeychainPersistence_;
  head->useCookiePersistence_ = useCookiePersistence_;
  head->validatesSecureCertificate_ = validatesSecureCertificate_;
  head->allowCompressedResponse_ = allowCompressedResponse_;
  head->showAccurateProgress_ = showAccurateProgress_;
  head->shouldPresentCredentialsBeforeChallenge_ = shouldPresentCredentialsBeforeChallenge_;
  head->mainRequest_ = const_cast<HttpRequest*>(this);
  return head;
}

// --- Body --------------------------------------------------------------------

void HttpRequest::appendPostData(std::span<const uint8_t> data) {
  if (!shouldStreamPostDataFromDisk_) {
    postBody_.insert(postBody_.end(), data.begin(), data.end());
    return;
  }
  if (!postBodyFilePath_) {
    postBodyFilePath_ = uniqueTemporaryPath();
    postBodyFileIsTemporary_ = true;
  }
  std::unique_ptr<FILE, FileCloser> f(std::fopen(postBodyFilePath_->c_str(), "ab"));
  if (!f || std::fwrite(data.data(), 1, data.size(), f.get()) != data.size()) {
    error_ = makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, postBodyFilePath_->c_str()));
  }
}

void HttpRequest::appendPostDataFromFile(const std::string& path) {
  std::unique_ptr<FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
  if (!in) {
    error_ = makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, path.c_str()));
    return;
  }
  uint8_t buffer[16384];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) appendPostData(std::span<const uint8_t>(buffer, n));
}

void HttpRequest::buildPostBody() {
  if (haveBuiltPostBody_) return;
  haveBuiltPostBody_ = true;
  bool hasBody = false;
  if (postBodyFilePath_) {
    std::string path = *postBodyFilePath_;
    if (shouldCompressRequestBody_) {
      compressedPostBodyFilePath_ = uniqueTemporaryPath();
      if (GzipCodec::compressDataFromFile(path, *compressedPostBodyFilePath_) != 0) {
        failWithError(makeHttpError(kFileManagementError, formatHttpText(kFileAttributesFormat, path.c_str())));
        return;
      }
      path = *compressedPostBodyFilePath_;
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
    if (shouldCompressRequestBody_) {
      if (auto compressed = GzipCodec::compressData(postBody_)) postBody_ = std::move(*compressed);
    }
    postLength_ = postBody_.size();
    hasBody = true;
  }
  if (hasBody) {
    if (requestMethod_ == "GET" || requestMethod_ == "DELETE" || requestMethod_ == "HEAD") requestMethod_ = "POST";
    requestHeaders_.set("Content-Length", std::to_string(postLength_));
  }
}

// --- Running -----------------------------------------------------------------

void HttpRequest::startSynchronous() {
  inProgress_ = true;
  {
    std::lock_guard lock(cancelledLock_);
    if (!cancelled_ && !done_) {
      isSynchronous_ = true;
      loop_ = &RunLoop::current();
      loopThread_ = std::this_thread::get_id();
      main();
    }
  }
  if (loop_ && std::this_thread::get_id() == loopThread_) {
    loop_->runUntil([this] { return done_.load(); }, 1e9);
    std::lock_guard lock(cancelledLock_);
    closeTransfer();
    retiredTransfers_.clear();
    // A request cancelled from another thread left its timer on this loop.
    if (statusTimer_) loop_->cancelTimer(*statusTimer_);
    statusTimer_.reset();
  }
  inProgress_ = false;
}

void HttpRequest::startAsynchronous() {
  std::lock_guard lock(cancelledLock_);
  if (cancelled_ || done_) return;
  inProgress_ = true;
  loop_ = &RunLoop::current();
  loopThread_ = std::this_thread::get_id();
  main();
}

void HttpRequest::start() {
  auto self = shared_from_this();
  RunLoop::performInBackground([self] { self->startSynchronous(); });
}

void HttpRequest::main() {
  std::lock_guard lock(cancelledLock_);
  complete_ = false;
  if (error_) {
    failWithError(*error_);
    return;
  }
  if (!url_) {
    failWithError(makeHttpError(kUnableToCreateRequestErrorType, kBadUrlDescription));
    return;
  }
  buildPostBody();
  if (done_) return;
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
  haveBuiltRequestHeaders_ = true;
  applyCookieHeader();
  if (!requestHeaders_.contains("User-Agent")) requestHeaders_.set("User-Agent", defaultUserAgentString());
  if (allowCompressedResponse_) requestHeaders_.set("Accept-Encoding", "gzip");
  if (shouldCompressRequestBody_) requestHeaders_.set("Content-Encoding", "gzip");
  if (allowResumeForFileDownloads_ && temporaryFileDownloadPath_ && downloadDestinationPath_) {
    std::error_code ec;
    if (std::filesystem::exists(*temporaryFileDownloadPath_, ec)) {
      auto size = std::filesystem::file_size(*temporaryFileDownloadPath_, ec);
      if (ec) {
        failWithError(makeHttpError(kFileManagementError,
                                    formatHttpText(kFileAttributesFormat, temporaryFileDownloadPath_->c_str())));
        return;
      }
      partialDownloadSize_ = size;
      requestHeaders_.set("Range", "bytes=" + std::to_string(size) + "-");
    }
  }
}

void HttpRequest::applyCookieHeader() {
  std::vector<HttpCookie> cookies;
  if (useCookiePersistence_ && url_) cookies = CookieStorage::shared().cookiesForUrl(*url_);
  cookies.insert(cookies.end(), requestCookies_.begin(), requestCookies_.end());
  if (cookies.empty()) {
    requestHeaders_.remove("Cookie");
    return;
  }
  std::string header;
  for (const auto& c : cookies) header += (header.empty() ? "" : "; ") + c.name + "=" + c.value;
  requestHeaders_.set("Cookie", header);
}

void HttpRequest::addBasicAuthenticationHeaderWithUsername(const std::string& username, const std::string& password) {
  requestHeaders_.set("Authorization", BasicAuthentication::headerValue(username, password));
}

void HttpRequest::applyAuthorizationHeader() {
  if (!shouldPresentCredentialsBeforeChallenge_) return;
  std::optional<StoredAuthentication> record;
  if (useSessionPersistence_) record = findSessionAuthenticationCredentials();
  if (username_ && password_ && !domain_) {
    if (!(record && record->scheme != HttpAuthentication::kBasic)) {
      addBasicAuthenticationHeaderWithUsername(*username_, *password_);
    }
  }
  if (record && !requestHeaders_.contains("Authorization")) {
    if (record->authentication) {
      auto value = record->authentication->authorizationFor(*record->credentials, requestMethod_, url_->requestTarget());
      if (value) {
        requestHeaders_.set("Authorization", *value);
      } else {
        SessionCredentialStore::servers().remove(record->credentials);
      }
    } else {
      addBasicAuthenticationHeaderWithUsername(record->credentials->username, record->credentials->password);
    }
  }
  if (useSessionPersistence_) {
    if (auto proxyRecord = findSessionProxyAuthenticationCredentials(); proxyRecord && proxyRecord->authentication) {
      auto value = proxyRecord->authentication->authorizationFor(*proxyRecord->credentials, requestMethod_,
                                                                 url_->requestTarget());
      if (value) {
        requestHeaders_.set("Proxy-Authorization", *value);
      } else {
        SessionCredentialStore::proxies().remove(proxyRecord->credentials);
      }
    }
  }
}

bool HttpRequest::chooseProxy() {
  if (!proxyHost_ || proxyHost_->empty()) {
    if (PACurl_) return false;  // automatic proxy configuration scripts are not evaluated
    if (auto proxy = ProxySettings::proxyForUrl(*url_)) {
      proxyHost_ = proxy->host;
      proxyPort_ = proxy->port;
    }
  }
  return true;
}

void HttpRequest::startRequest() {
  std::lock_guard lock(cancelledLock_);
  if (cancelled_ || done_) return;
  notifyOnMainThread([](HttpRequest& r) {
    if (r.queue_) r.queue_->requestDidStart(r);
    if (r.delegate_) r.delegate_->requestStarted(r);
  });
  downloadComplete_ = false;
  complete_ = false;
  totalBytesRead_ = 0;
  lastBytesRead_ = 0;
  if (redirectCount_ == 0) originalURL_ = urlText_;
  totalBytesSent_ = 0;
  lastBytesSent_ = 0;
  if (shouldResetProgressIndicators_) contentLength_ = 0;
  responseHeaders_.clear();
  authenticationNeeded_ = kNoAuthenticationNeeded;
  if (!downloadDestinationPath_) rawResponseData_.clear();
  closeTransfer();
  retiredTransfers_.clear();

  CurlTransfer::Options options;
  options.method = requestMethod_;
  options.url = url_->transportString();
  options.httpVersionOne = useHTTPVersionOne_;
  options.headers = requestHeaders_.fields();
  if (postLength_ > 0 || postBodyFilePath_) options.bodyLength = postLength_;
  options.validatesSecureCertificate = validatesSecureCertificate_;
  if (!chooseProxy()) {
    failWithError(makeHttpError(kInternalErrorWhileBuildingRequestType, kProxyInformationDescription));
    return;
  }
  if (proxyHost_ && !proxyHost_->empty() && proxyPort_ > 0) {
    options.proxy = *proxyHost_ + ":" + std::to_string(proxyPort_);
  }

  bodyStream_.reset();
  if (postBodyFilePath_) {
    const std::string& path = compressedPostBodyFilePath_ ? *compressedPostBodyFilePath_ : *postBodyFilePath_;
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
  if (shouldAttemptPersistentConnection_ && !url_->host().empty() && !url_->scheme().empty()) {
    connection_ = ConnectionPool::shared().acquire(*url_, connection_, ConnectionPool::shared().nextRequestNumber());
    multi = connection_->stream.get();
  } else {
    options.forbidReuse = true;
    if (connection_) releaseConnection();
    connection_.reset();
  }

  transfer_ = std::make_shared<CurlTransfer>(*loop_, static_cast<CurlTransfer::Listener&>(*this), multi, std::move(options));
  if (!transfer_->start()) {
    connectionCanBeReused_ = false;
    closeTransfer();
    failWithError(makeHttpError(kInternalErrorWhileBuildingRequestType, kUnableToStartDescription));
    return;
  }
  lastActivityTime_ = Date::now();
  if (!statusTimer_) {
    statusTimer_ = loop_->addTimer(kStatusCheckInterval, true, [this] { checkStatus(); });
  }
}

// --- Receiving ---------------------------------------------------------------

void HttpRequest::transferReceivedResponse(CurlTransfer& transfer, int statusCode, const std::string& statusLine,
                                           const std::string& httpVersion, const HttpHeaders& headers) {
  std::lock_guard lock(cancelledLock_);
  if (&transfer != transfer_.get() || cancelled_ || done_) return;
  readResponseHeaders(statusCode, statusLine, httpVersion, headers);
}

void HttpRequest::readResponseHeaders(int statusCode, const std::string& statusLine, const std::string& httpVersion,
                                      const HttpHeaders& headers) {
  responseStatusCode_ = statusCode;
  responseStatusMessage_ = statusLine;
  responseHeaders_ = headers;
  if (statusCode == 401) {
    authenticationNeeded_ = kServerAuthenticationNeeded;
  } else if (statusCode == 407) {
    authenticationNeeded_ = kProxyAuthenticationNeeded;
  } else {
    // Credentials that worked without an authentication object (pre-emptive Basic).
    if (!requestAuthentication_ && username_ && password_ && useSessionPersistence_) {
      if (!basicCredentials_) basicCredentials_ = std::make_shared<HttpCredentials>(HttpCredentials{*username_, *password_, std::nullopt});
      SessionCredentialStore::servers().store(
          StoredAuthentication{basicCredentials_, urlText_, HttpAuthentication::kBasic, nullptr, std::nullopt});
    }
  }
  if (auto length = headers.get("Content-Length")) {
    contentLength_ = std::strtoull(length->c_str(), nullptr, 10);
    if (showAccurateProgress_ && statusCode < 300 && !downloadSizeCounted_) {
      int64_t size = static_cast<int64_t>(contentLength_);
      reportToQueue([size](HttpRequestQueue& q) { q.incrementDownloadSizeBy(size); });
      downloadSizeCounted_ = true;
      // The HEAD copy counted the size of the request it was made for.
      if (mainRequest_ && requestMethod_ == "HEAD") mainRequest_->downloadSizeCounted_ = true;
    }
  }
  responseEncoding_ = defaultResponseEncoding_;
  if (auto type = headers.get("Content-Type")) {
    if (auto charset = charsetOf(*type); charset && knownEncoding(*charset)) responseEncoding_ = *charset;
  }
  responseCookies_.clear();
  for (const auto& field : headers.getAll("Set-Cookie")) {
    if (auto cookie = HttpCookie::fromSetCookie(field, *url_)) {
      responseCookies_.push_back(*cookie);
      if (useCookiePersistence_) {
        CookieStorage::shared().add(*cookie);
        CookieStorage::sessionCookies().add(*cookie);
      }
    }
  }
  if (shouldRedirect_ && (statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307)) {
    if (auto location = headers.get("Location")) {
      if (auto target = url_->resolve(*location)) {
        if (statusCode == 307 || (statusCode != 303 && shouldUseRFC2616RedirectBehaviour_)) {
          url_ = target;
          urlText_ = target->string();
          requestCookies_.clear();
          applyCookieHeader();
        } else {
          requestMethod_ = "GET";
          postBody_.clear();
          postBodyFilePath_.reset();
          postLength_ = 0;
          requestHeaders_.clear();
          haveBuiltRequestHeaders_ = false;
          url_ = target;
          urlText_ = target->string();
          requestCookies_.clear();
        }
        needsRedirect_ = true;
      }
    }
  }
  if (shouldAttemptPersistentConnection_) {
    std::string connection = lowercase(headers.get("Connection").value_or(""));
    bool http10 = httpVersion == "HTTP/1.0";
    connectionCanBeReused_ = connection != "close" && (!http10 || connection == "keep-alive");
    connectionIdleLifetime_ = persistentConnectionTimeoutSeconds_;
    if (auto keepAlive = headers.get("Keep-Alive")) {
      long timeout = keepAliveNumber(*keepAlive, "timeout");
      long max = keepAliveNumber(*keepAlive, "max");
      if (max <= kMinimumKeepAliveMax) connectionCanBeReused_ = false;
      if (timeout >= 0) connectionIdleLifetime_ = static_cast<double>(timeout);
    }
  } else {
    connectionCanBeReused_ = false;
  }
}

bool HttpRequest::transferReceivedData(CurlTransfer& transfer, const uint8_t* bytes, size_t length) {
  std::lock_guard lock(cancelledLock_);
  if (&transfer != transfer_.get() || cancelled_ || done_) return false;
  totalBytesRead_ += length;
  lastActivityTime_ = Date::now();
  if (showAccurateProgress_ && responseStatusCode_ < 300) {
    reportToQueue([length](HttpRequestQueue& q) { q.incrementBytesDownloadedBy(length); });
  }
  if (needsRedirect_ && allowResumeForFileDownloads_) return true;
  if (!downloadDestinationPath_) {
    rawResponseData_.insert(rawResponseData_.end(), bytes, bytes + length);
    return true;
  }
  if (!outputFile_) {
    if (!temporaryFileDownloadPath_) temporaryFileDownloadPath_ = uniqueTemporaryPath();
    bool append = allowResumeForFileDownloads_ && partialDownloadSize_ > 0;
    outputFile_.reset(std::fopen(temporaryFileDownloadPath_->c_str(), append ? "ab" : "wb"));
    if (!outputFile_) {
      fileError_ = makeHttpError(kFileManagementError,
                                 formatHttpText(kFileAttributesFormat, temporaryFileDownloadPath_->c_str()));
      return false;
    }
  }
  if (std::fwrite(bytes, 1, length, outputFile_.get()) != length) {
    fileError_ = makeHttpError(kFileManagementError,
                               formatHttpText(kFileAttributesFormat, temporaryFileDownloadPath_->c_str()));
    return false;
  }
  return true;
}

size_t HttpRequest::transferReadBody(CurlTransfer& transfer, uint8_t* buffer, size_t length) {
  std::lock_guard lock(cancelledLock_);
  if (&transfer != transfer_.get() || cancelled_) return CURL_READFUNC_ABORT;
  return bodyStream_ ? bodyStream_->read(buffer, length) : 0;
}

void HttpRequest::transferFinished(CurlTransfer& transfer, CURLcode result, const std::string& errorText) {
  std::lock_guard lock(cancelledLock_);
  if (&transfer != transfer_.get() || cancelled_ || done_) return;
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && fileError_)) {
    handleStreamError(result, errorText);
    return;
  }
  handleStreamComplete();
  afterStreamEvent();
}

void HttpRequest::handleStreamError(CURLcode result, const std::string& errorText) {
  bool reused = transfer_ && transfer_->reusedConnection();
  cancelLoad();
  if (error_) return;
  // A kept connection the server closed meanwhile: try once more on a new one.
  bool disconnected = result == CURLE_SEND_ERROR || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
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
  downloadComplete_ = true;
  if (transfer_) totalBytesSent_ = transfer_->bytesSent();
  complete_ = true;
  bodyStream_.reset();
  if (downloadDestinationPath_ && !authenticationNeeded_) {
    outputFile_.reset();
    if (!(needsRedirect_ && allowResumeForFileDownloads_) && !fileError_) fileError_ = finishFileDownload();
  } else if (outputFile_) {
    // A challenge's body is not the download.
    outputFile_.reset();
    deleteTemporaryDownloadFile();
  }
  closeTransfer();
  if (connection_) {
    if (connectionCanBeReused_) {
      releaseConnection();
    } else {
      removeConnection();
    }
  }
  if (!needsRedirect_ && !authenticationNeeded_) {
    if (fileError_) {
      failWithError(*fileError_);
    } else {
      requestFinished();
    }
  }
}

std::optional<Error> HttpRequest::finishFileDownload() {
  const std::string& destination = *downloadDestinationPath_;
  if (!temporaryFileDownloadPath_) {
    temporaryFileDownloadPath_ = uniqueTemporaryPath();
    std::unique_ptr<FILE, FileCloser> empty(std::fopen(temporaryFileDownloadPath_->c_str(), "wb"));
  }
  const std::string temporary = *temporaryFileDownloadPath_;
  std::error_code ec;
  std::optional<Error> failure;
  auto encoding = responseHeaders_.get("Content-Encoding");
  if (encoding && lowercase(*encoding).find("gzip") != std::string::npos) {
    int code = GzipCodec::uncompressZippedDataFromFile(temporary, destination);
    if (code != 0) {
      failure = makeHttpError(kFileManagementError,
                              formatHttpText(kDecompressionFormat, temporary.c_str(), static_cast<short>(code)));
    }
    std::filesystem::remove(temporary, ec);
  } else {
    if (std::filesystem::exists(destination, ec)) {
      if (!std::filesystem::remove(destination, ec) || ec) {
        return makeHttpError(kFileManagementError, formatHttpText(kUnableToRemoveFormat, destination.c_str()));
      }
    }
    if (!moveFile(temporary, destination)) {
      return makeHttpError(kFileManagementError,
                           formatHttpText(kFailedToMoveFormat, temporary.c_str(), destination.c_str()));
    }
  }
  // The next attempt (a redirect) writes a new temporary file.
  temporaryFileDownloadPath_.reset();
  return failure;
}

void HttpRequest::afterStreamEvent() {
  if (!downloadComplete_ || done_) return;
  if (needsRedirect_) {
    performRedirect();
  } else if (authenticationNeeded_ == kServerAuthenticationNeeded) {
    attemptToApplyCredentialsAndResume(false);
  } else if (authenticationNeeded_ == kProxyAuthenticationNeeded) {
    attemptToApplyCredentialsAndResume(true);
  }
}

void HttpRequest::performRedirect() {
  ++redirectCount_;
  if (redirectCount_ > kMaximumRedirects) {
    failWithError(makeHttpError(kTooMuchRedirectionErrorType, kTooManyRedirectsDescription));
    return;
  }
  needsRedirect_ = false;
  main();
}

// --- Status timer, cancel, failure -------------------------------------------

void HttpRequest::checkStatus() {
  std::lock_guard lock(cancelledLock_);
  if (done_) {
    if (statusTimer_) loop_->cancelTimer(*statusTimer_);
    statusTimer_.reset();
    return;
  }
  if (cancelled_ || complete_ || !transfer_) return;
  double idle = Date::now().timeIntervalSince1970() - lastActivityTime_.timeIntervalSince1970();
  bool timedOut = false;
  if (timeOutSeconds_ > 0 && idle > timeOutSeconds_) {
    // The send buffer size is not known here, so a request with a body gets
    // the longer allowance.
    timedOut = postLength_ == 0 || idle > timeOutSeconds_ * 1.5;
  }
  if (timedOut) {
    if (retryCount_ < numberOfTimesToRetryOnTimeout_) {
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
  if (postLength_ > 0 && transfer_) {
    uint64_t sent = transfer_->bytesSent();
    if (sent > lastBytesSent_) {
      lastActivityTime_ = Date::now();
      uint64_t delta = sent - lastBytesSent_;
      if (showAccurateProgress_) reportToQueue([delta](HttpRequestQueue& q) { q.incrementBytesUploadedBy(delta); });
      lastBytesSent_ = sent;
      totalBytesSent_ = sent;
    }
  }
}

void HttpRequest::closeTransfer() {
  if (!transfer_) return;
  if (loop_ && std::this_thread::get_id() == loopThread_) {
    transfer_->close();
    retiredTransfers_.push_back(std::move(transfer_));
  } else if (loop_) {
    // The transfer belongs to the loop's thread: close it there, keeping its
    // connection record alive until then.
    loop_->post([transfer = std::move(transfer_), record = connection_] { transfer->close(); });
  }
  transfer_.reset();
}

void HttpRequest::cancelLoad() {
  closeTransfer();
  bodyStream_.reset();
  if (!downloadDestinationPath_) {
    rawResponseData_.clear();
  } else {
    outputFile_.reset();
    if (!allowResumeForFileDownloads_) deleteTemporaryDownloadFile();
  }
  if (compressedPostBodyFilePath_ && !authenticationNeeded_) {
    std::remove(compressedPostBodyFilePath_->c_str());
    compressedPostBodyFilePath_.reset();
  }
  responseHeaders_.clear();
}

void HttpRequest::deleteTemporaryDownloadFile() {
  if (!temporaryFileDownloadPath_) return;
  std::error_code ec;
  std::filesystem::remove(*temporaryFileDownloadPath_, ec);
  temporaryFileDownloadPath_.reset();
}

void HttpRequest::cancel() {
  std::lock_guard lock(cancelledLock_);
  if (cancelled_ || done_) return;
  failWithError(makeHttpError(kRequestCancelledErrorType, kCancelledDescription));
  cancelled_ = true;
  complete_ = true;
  cancelLoad();
  if (loop_) loop_->post([] {});  // wakes a synchronous run so that it returns
}

void HttpRequest::releaseConnection() {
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

void HttpRequest::failWithError(const Error& error) {
  std::lock_guard lock(cancelledLock_);
  complete_ = true;
  if (error.code() != kAuthenticationErrorType && error.code() != kTooMuchRedirectionErrorType) {
    closeTransfer();
    removeConnection();
  } else if (connection_ && connectionCanBeReused_) {
    releaseConnection();
  }
  if (cancelled_ || (error_ && done_)) {
    markDone();
    return;
  }
  error_ = error;
  if (mainRequest_) mainRequest_->error_ = error;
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

void HttpRequest::markDone() {
  done_ = true;
  if (compressedPostBodyFilePath_) {
    std::remove(compressedPostBodyFilePath_->c_str());
    compressedPostBodyFilePath_.reset();
  }
  if (postBodyFileIsTemporary_ && postBodyFilePath_) {
    std::remove(postBodyFilePath_->c_str());
    postBodyFileIsTemporary_ = false;
  }
  if (statusTimer_ && loop_ && std::this_thread::get_id() == loopThread_) {
    loop_->cancelTimer(*statusTimer_);
    statusTimer_.reset();
  }
  if (!isSynchronous_) inProgress_ = false;
}

void HttpRequest::notifyOnMainThread(std::function<void(HttpRequest&)> task) {
  if (!delegate_ && !queue_) return;
  if (RunLoop::isMainThread()) {
    task(*this);
    return;
  }
  auto self = weak_from_this().lock();
  HttpRequest* raw = this;
  RunLoop::performOnMainThread([task = std::move(task), self, raw] { task(self ? *self : *raw); }, false);
}

void HttpRequest::reportToQueue(std::function<void(HttpRequestQueue&)> task) {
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
  std::lock_guard lock(cancelledLock_);
  return responseStatusCode_;
}

std::string HttpRequest::responseStatusMessage() const {
  std::lock_guard lock(cancelledLock_);
  return responseStatusMessage_;
}

HttpHeaders HttpRequest::responseHeaders() const {
  std::lock_guard lock(cancelledLock_);
  return responseHeaders_;
}

std::vector<HttpCookie> HttpRequest::responseCookies() const {
  std::lock_guard lock(cancelledLock_);
  return responseCookies_;
}

std::string HttpRequest::responseEncoding() const {
  std::lock_guard lock(cancelledLock_);
  return responseEncoding_;
}

std::vector<uint8_t> HttpRequest::responseData() const {
  std::lock_guard lock(cancelledLock_);
  auto encoding = responseHeaders_.get("Content-Encoding");
  if (encoding && lowercase(*encoding).find("gzip") != std::string::npos) {
    return GzipCodec::uncompressZippedData(rawResponseData_).value_or(std::vector<uint8_t>{});
  }
  return rawResponseData_;
}

std::string HttpRequest::responseString() const { return decodeToUtf8(responseData(), responseEncoding()); }

std::optional<Error> HttpRequest::error() const {
  std::lock_guard lock(cancelledLock_);
  return error_;
}

bool HttpRequest::complete() const {
  std::lock_guard lock(cancelledLock_);
  return complete_;
}

bool HttpRequest::isCancelled() const {
  std::lock_guard lock(cancelledLock_);
  return cancelled_;
}

std::optional<uint64_t> HttpRequest::connectionId() const {
  std::lock_guard lock(cancelledLock_);
  if (!connection_) return std::nullopt;
  return connection_->id;
}

}  // namespace corvane

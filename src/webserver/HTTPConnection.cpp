/*
 * Serves one HTTP/1.1 connection over an asynchronous StreamSocket. It reads the request header
 * one line at a time and may read a POST body in chunks. It then answers with a whole body, a
 * single range, a multipart byte-range body or an error. Each read and write carries a tag, and
 * didReadData and didWriteDataWithTag dispatch on it. A completed body write queues the next
 * chunk, and a finished response loops back to reading the next request. Authentication and
 * resource lookup go through hook methods. Their defaults here protect nothing and refuse POST.
 * Digest nonces are shared by all connections through one mutex-guarded list.
 */
#include "webserver/HTTPConnection.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/Base64.h"
#include "platform/ConstantTime.h"
#include "platform/Digest.h"
#include "platform/Hex.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "webserver/HTTPAuthenticationRequest.h"
#include "webserver/HTTPFileResponse.h"
#include "webserver/HTTPServer.h"
#include "webserver/HTTPUtils.h"

namespace corvane {

using platform::RunLoop;

namespace {

constexpr const char* kDefaultRealm = "defaultRealm@host.com";

// Digest nonces recently issued by any connection; each is forgotten a while
// after it was issued.
class RecentNonces {
 public:
  // A function-local static creates one list on first use, shared by every connection and thread.
  static RecentNonces& shared() {
    static RecentNonces nonces;
    return nonces;
  }
  void add(const std::string& nonce) {
    std::lock_guard<std::mutex> guard(lock_);
    nonces_.push_back(nonce);
  }
  void remove(const std::string& nonce) {
    std::lock_guard<std::mutex> guard(lock_);
    // Erases every copy of the nonce.
    nonces_.erase(std::remove(nonces_.begin(), nonces_.end(), nonce), nonces_.end());
  }
  bool contains(const std::string& nonce) {
    std::lock_guard<std::mutex> guard(lock_);
    return std::find(nonces_.begin(), nonces_.end(), nonce) != nonces_.end();
  }

 private:
  // Only an initial capacity. The list grows with each nonce still within its lifetime.
  RecentNonces() { nonces_.reserve(5); }
  std::mutex lock_;
  std::vector<std::string> nonces_;
};

std::string md5Hex(std::string_view text) {
  return platform::toHex(
      platform::Digest::md5(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The last byte is inclusive. For example, range {100, 50} of a 1000-byte body gives "bytes
// 100-149/1000".
std::string contentRange(const ByteRange& range, uint64_t contentLength) {
  return "bytes " + std::to_string(range.location) + "-" + std::to_string(range.end() - 1) + "/" +
         std::to_string(contentLength);
}

}  // namespace

HTTPConnection::HTTPConnection(std::unique_ptr<StreamSocket> socket, HTTPServer& server)
    : asyncSocket_(std::move(socket)), server_(server) {
  asyncSocket_->setDelegate(this);
  asyncSocket_->enablePreBuffering();
  startReadingRequest();
}

HTTPConnection::~HTTPConnection() {
  // The delegate is cleared before disconnecting, so no delegate callback reaches this object
  // while it is being destroyed.
  asyncSocket_->setDelegate(nullptr);
  asyncSocket_->disconnect();
}

// ---- Hooks ---------------------------------------------------------------------

bool HTTPConnection::isPasswordProtected(const std::string&) { return false; }
// With these defaults, no path is protected and no user has a password, so every request is served
// without authentication. POST is refused with 405.
bool HTTPConnection::useDigestAccessAuthentication() { return true; }
std::string HTTPConnection::realm() { return kDefaultRealm; }
std::optional<std::string> HTTPConnection::passwordForUser(const std::string&) { return std::nullopt; }
bool HTTPConnection::supportsPOST(const std::string&, uint64_t) { return false; }
void HTTPConnection::processPostDataChunk(std::span<const uint8_t>) {}

std::optional<std::string> HTTPConnection::filePathForURI(const std::string& path) {
  return server_.documentRoot().filePathForURI(path);
}

std::unique_ptr<HTTPResponse> HTTPConnection::httpResponseForURI(const std::string& path) {
  auto filePath = filePathForURI(path);
  struct stat st {};
  // Only regular files are served. A missing mapping, a failing stat or a directory gives null,
  // which replyToHTTPRequest answers with 404.
  if (!filePath || ::stat(filePath->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::make_unique<HTTPFileResponse>(*filePath);
}

// ---- Reading requests --------------------------------------------------------------

void HTTPConnection::startReadingRequest() {
  request_ = HTTPRequestMessage();
  numHeaderLines_ = 0;
  // Each header line is read separately, up to CRLF and at most kMaxRequestLineLength bytes.
  // requestLineRead asks for the next line until the header is complete.
  asyncSocket_->readDataToData(StreamSocket::CRLFData(), -1, kMaxRequestLineLength, kHTTPRequestHeader);
}

void HTTPConnection::didReadData(StreamSocket&, std::vector<uint8_t> data, long tag) {
  if (tag == kHTTPRequestHeader) {
    requestLineRead(std::move(data));
  } else if (tag == kHTTPRequestBody) {
    postChunkRead(std::move(data));
  }
}

void HTTPConnection::requestLineRead(std::vector<uint8_t> line) {
  // A line the message cannot take is answered with 400, and the connection is then closed.
  if (!request_.appendBytes(line)) {
    handleInvalidRequest();
    return;
  }
  if (!request_.isHeaderComplete()) {
    // Past kMaxHeaderLines the connection is dropped without any answer.
    if (++numHeaderLines_ > kMaxHeaderLines) {
      asyncSocket_->disconnect();
      return;
    }
    asyncSocket_->readDataToData(StreamSocket::CRLFData(), -1, kMaxRequestLineLength, kHTTPRequestHeader);
    return;
  }
  // Only POST reads a body. Other methods are answered as soon as the header ends.
  if (request_.method() != "POST") {
    replyToHTTPRequest();
    return;
  }
  auto declared = request_.headerField("Content-Length");
  auto length = declared ? HTTPUtils::parseUnsignedDecimal(*declared) : std::nullopt;
  // A POST without a Content-Length that parses as an unsigned decimal gets 400.
  if (!length) {
    handleInvalidRequest();
    return;
  }
  postContentLength_ = *length;
  // An unsupported POST gets 405 before any of its body is read.
  if (!supportsPOST(request_.url(), postContentLength_)) {
    handleUnknownMethod(request_.method());
    return;
  }
  postTotalBytesReceived_ = 0;
  // A client that waits for leave to send its body (curl does, for large
  // bodies) would otherwise sit out its own time-out first.
  auto expect = request_.headerField("Expect");
  if (postContentLength_ > 0 && expect && HTTPUtils::equalsIgnoringCase(*expect, "100-continue")) {
    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    asyncSocket_->writeData(std::vector<uint8_t>(kContinue, kContinue + sizeof kContinue - 1), kWriteHeadTimeout,
                            kHTTPPartialResponseHeader);
  }
  // A zero-length body is answered at once, with no read queued.
  if (postContentLength_ == 0) {
    replyToHTTPRequest();
  } else {
    readNextPostChunk();
  }
}

void HTTPConnection::readNextPostChunk() {
  // The last read asks only for what remains, so no bytes of a following request are consumed as
  // body.
  uint64_t remaining = postContentLength_ - postTotalBytesReceived_;
  asyncSocket_->readDataToLength(static_cast<size_t>(std::min<uint64_t>(remaining, kPostChunkSize)), -1,
                                 kHTTPRequestBody);
}

void HTTPConnection::postChunkRead(std::vector<uint8_t> chunk) {
  postTotalBytesReceived_ += chunk.size();
  processPostDataChunk(chunk);
  // Every received chunk is passed to processPostDataChunk before this test.
  if (postTotalBytesReceived_ >= postContentLength_) {
    replyToHTTPRequest();
  } else {
    readNextPostChunk();
  }
}

// ---- Replying ------------------------------------------------------------------------

void HTTPConnection::replyToHTTPRequest() {
  // Only the exact string "HTTP/1.1" is accepted. The 505 is tagged kHTTPResponse, so the
  // connection reads another request afterwards.
  if (request_.version() != "HTTP/1.1") {
    handleVersionNotSupported(request_.version());
    return;
  }
  const std::string& method = request_.method();
  // POST reaches this point only after supportsPOST accepted it and its body was read.
  if (method != "GET" && method != "HEAD" && method != "POST") {
    handleUnknownMethod(method);
    return;
  }
  const std::string path = request_.url();
  if (isPasswordProtected(path) && !isAuthenticated()) {
    handleAuthenticationFailed();
    return;
  }
  httpResponse_ = httpResponseForURI(path);
  uint64_t contentLength = httpResponse_ ? httpResponse_->contentLength() : 0;
  // An empty body is treated like a missing resource and answered with 404.
  if (contentLength == 0) {
    httpResponse_.reset();
    handleResourceNotFound();
    return;
  }

  ranges_.clear();
  if (auto rangeHeader = request_.headerField("Range")) {
    // A Range header that parseRangeRequest rejects is ignored, and the whole body is sent with
    // 200.
    if (auto ranges = HTTPUtils::parseRangeRequest(*rangeHeader, contentLength)) ranges_ = std::move(*ranges);
  }
  rangeIndex_ = 0;
  HTTPResponseMessage response(200);
  if (ranges_.size() == 1) {
    prepareUniRangeResponse(response, contentLength);
  } else if (ranges_.size() > 1) {
    prepareMultiRangeResponse(response, contentLength);
  } else {
    // The whole body is sent as one range, so a file that changes meanwhile
    // never yields more or fewer bytes than the declared length.
    ranges_.push_back({0, contentLength});
    response.setHeaderField("Content-Length", std::to_string(contentLength));
  }
  preprocessResponse(response);

  // HEAD sends only the header. The kHTTPResponse tag makes its completion finish the response.
  if (method == "HEAD") {
    asyncSocket_->writeData(response.serialized(), kWriteHeadTimeout, kHTTPResponse);
    return;
  }
  // This tag is ignored by didWriteDataWithTag. The body writes queued behind it carry the tags
  // that drive continueBody.
  asyncSocket_->writeData(response.serialized(), kWriteHeadTimeout, kHTTPPartialResponseHeader);
  if (response.statusCode() == 200) {
    httpResponse_->setOffset(0);
    writeBodyChunk(contentLength, kHTTPResponseBody);
  } else if (ranges_.size() == 1) {
    httpResponse_->setOffset(ranges_[0].location);
    writeBodyChunk(ranges_[0].length, kHTTPPartialRangeResponseBody);
  } else {
    // Each multipart part begins with its boundary and Content-Range lines, written before its
    // bytes.
    asyncSocket_->writeData(rangesHeaders_[0], kWriteHeadTimeout, kHTTPPartialResponseHeader);
    httpResponse_->setOffset(ranges_[0].location);
    writeBodyChunk(ranges_[0].length, kHTTPPartialRangesResponseBody);
  }
}

bool HTTPConnection::writeBodyChunk(uint64_t wanted, long tag) {
  // A write is at most kReadChunkSize bytes. continueBody asks for the next chunk once this write
  // completes.
  auto length = static_cast<uint32_t>(std::min<uint64_t>(wanted, kReadChunkSize));
  if (int file = httpResponse_->fileDescriptor(); file >= 0) {
    // Straight from the file: no chunk passes through memory.
    uint64_t offset = httpResponse_->offset();
    // The offset advances as the write is queued, so continueBody sees the progress when the write
    // completes.
    httpResponse_->setOffset(offset + length);
    asyncSocket_->writeFileRegion(file, offset, length, -1, tag);
    return true;
  }
  std::vector<uint8_t> chunk = httpResponse_->readDataOfLength(length);
  // Reached when the source gives no bytes before the range is done. The connection is closed
  // rather than sending a body shorter than Content-Length.
  if (chunk.empty()) {
    // The source ended before the declared length: the answer cannot be completed.
    platform::log("HTTP Server: response source ended early");
    asyncSocket_->disconnect();
    return false;
  }
  asyncSocket_->writeData(std::move(chunk), -1, tag);
  return true;
}

void HTTPConnection::didWriteDataWithTag(StreamSocket&, long tag) {
  switch (tag) {
    case kHTTPResponseBody:
    case kHTTPPartialRangeResponseBody:
    case kHTTPPartialRangesResponseBody:
      // Partial-header writes fall to the default case. Only body and final writes move the
      // response on.
      continueBody(tag);
      break;
    case kHTTPResponse:
      finishResponse();
      break;
    case kHTTPFinalResponse:
      asyncSocket_->disconnect();
      break;
    default:
      break;
  }
}

void HTTPConnection::continueBody(long tag) {
  // Nothing is left to send once the response is cleared or all ranges are done.
  if (!httpResponse_ || rangeIndex_ >= ranges_.size()) return;
  const ByteRange& range = ranges_[rangeIndex_];
  uint64_t offset = httpResponse_->offset();
  // The bytes left in the current range. For example, range {100, 50} with offset 130 leaves 20.
  uint64_t remaining = range.end() > offset ? range.end() - offset : 0;
  if (remaining > 0) {
    writeBodyChunk(remaining, tag);
    return;
  }
  // A full or single-range response ends with its one range.
  if (tag != kHTTPPartialRangesResponseBody) {
    finishResponse();
    return;
  }
  // After the last part comes the closing boundary. Its kHTTPResponse tag finishes the response
  // when the write completes.
  if (++rangeIndex_ >= ranges_.size()) {
    asyncSocket_->writeData(bytesOf("\r\n--" + rangesBoundary_ + "--\r\n"), kWriteHeadTimeout, kHTTPResponse);
    return;
  }
  asyncSocket_->writeData(rangesHeaders_[rangeIndex_], kWriteHeadTimeout, kHTTPPartialResponseHeader);
  httpResponse_->setOffset(ranges_[rangeIndex_].location);
  writeBodyChunk(ranges_[rangeIndex_].length, kHTTPPartialRangesResponseBody);
}

// The connection stays open. All per-response state is cleared before the next request is read.
void HTTPConnection::finishResponse() {
  httpResponse_.reset();
  ranges_.clear();
  rangesHeaders_.clear();
  rangesBoundary_.clear();
  rangeIndex_ = 0;
  startReadingRequest();
}

void HTTPConnection::prepareUniRangeResponse(HTTPResponseMessage& response, uint64_t contentLength) {
  response = HTTPResponseMessage(206);
  // Content-Length counts only the range's bytes.
  response.setHeaderField("Content-Length", std::to_string(ranges_[0].length));
  response.setHeaderField("Content-Range", contentRange(ranges_[0], contentLength));
}

void HTTPConnection::prepareMultiRangeResponse(HTTPResponseMessage& response, uint64_t contentLength) {
  response = HTTPResponseMessage(206);
  // Each multipart response gets a fresh UUID as its boundary.
  rangesBoundary_ = HTTPUtils::newUUIDString();
  rangesHeaders_.clear();
  uint64_t total = 0;
  for (const ByteRange& range : ranges_) {
    std::string header = "\r\n--" + rangesBoundary_ + "\r\n" + "Content-Range: " + contentRange(range, contentLength) +
                         "\r\n\r\n";
    // Content-Length must equal what continueBody writes: each part header plus its range length,
    // plus the closing boundary.
    total += header.size() + range.length;
    rangesHeaders_.push_back(bytesOf(header));
  }
  total += ("\r\n--" + rangesBoundary_ + "--\r\n").size();
  response.setHeaderField("Content-Length", std::to_string(total));
  response.setHeaderField("Content-Type", "multipart/byteranges; boundary=" + rangesBoundary_);
}

void HTTPConnection::preprocessResponse(HTTPResponseMessage& response) {
  response.setHeaderField("Date", HTTPUtils::dateAsString(std::time(nullptr)));
  response.setHeaderField("Accept-Ranges", "bytes");
}

// ---- Error answers -----------------------------------------------------------------------

void HTTPConnection::writeErrorResponse(HTTPResponseMessage& response, long tag) {
  // Error answers carry no body.
  response.setHeaderField("Content-Length", "0");
  preprocessErrorResponse(response);
  asyncSocket_->writeData(response.serialized(), kWriteHeadTimeout, tag);
}

void HTTPConnection::handleInvalidRequest() {
  platform::log("HTTP Server: Error 400 - Bad Request");
  HTTPResponseMessage response(400);
  // Tagged final, so the connection closes once the answer is written instead of reading another
  // request.
  writeErrorResponse(response, kHTTPFinalResponse);
}

void HTTPConnection::handleUnknownMethod(const std::string& method) {
  platform::logf("HTTP Server: Error 405 - Method Not Allowed: %s", method.c_str());
  HTTPResponseMessage response(405);
  writeErrorResponse(response, kHTTPFinalResponse);
}

void HTTPConnection::handleVersionNotSupported(const std::string& version) {
  platform::logf("HTTP Server: Error 505 - Version Not Supported: %s", version.c_str());
  HTTPResponseMessage response(505);
  // Tagged kHTTPResponse, so the connection reads the next request afterwards.
  writeErrorResponse(response, kHTTPResponse);
}

void HTTPConnection::handleAuthenticationFailed() {
  platform::log("HTTP Server: Error 401 - Unauthorized");
  HTTPResponseMessage response(401);
  if (useDigestAccessAuthentication()) {
    addDigestAuthChallenge(response);
  } else {
    addBasicAuthChallenge(response);
  }
  // The 401 leaves the connection open, so the client can retry with credentials.
  writeErrorResponse(response, kHTTPResponse);
}

void HTTPConnection::handleResourceNotFound() {
  platform::log("HTTP Server: Error 404 - Not Found");
  HTTPResponseMessage response(404);
  writeErrorResponse(response, kHTTPResponse);
}

// ---- Authentication ---------------------------------------------------------------------------

void HTTPConnection::addBasicAuthChallenge(HTTPResponseMessage& response) {
  response.setHeaderField("WWW-Authenticate", "Basic realm=\"" + realm() + "\"");
}

void HTTPConnection::addDigestAuthChallenge(HTTPResponseMessage& response) {
  response.setHeaderField("WWW-Authenticate",
                          "Digest realm=\"" + realm() + "\", qop=\"auth\", nonce=\"" + generateNonce() + "\"");
}

std::string HTTPConnection::generateNonce() {
  std::string nonce = HTTPUtils::newUUIDString();
  RecentNonces::shared().add(nonce);
  // The timer captures its own copy of the nonce and not this connection. The removal therefore
  // runs on the current thread's loop even after the connection is gone.
  RunLoop::current().addTimer(kNonceLifetimeSeconds, false, [nonce] { RecentNonces::shared().remove(nonce); });
  return nonce;
}

bool HTTPConnection::isAuthenticated() {
  auto authorization = request_.headerField("Authorization");
  if (!authorization) return false;
  // A request without an Authorization header is not authenticated.
  return useDigestAccessAuthentication() ? isDigestAuthenticated(*authorization) : isBasicAuthenticated(*authorization);
}

bool HTTPConnection::isBasicAuthenticated(const std::string& authorization) {
  HTTPAuthenticationRequest auth(authorization);
  if (!auth.isBasic() || !auth.base64Credentials()) return false;
  std::vector<uint8_t> decoded;
  try {
    // Base64 that fails to decode is treated as failed authentication.
    decoded = Base64::decode(*auth.base64Credentials());
  } catch (const std::exception&) {
    return false;
  }
  std::string credentials(decoded.begin(), decoded.end());
  size_t colon = credentials.find(':');
  // Basic credentials must have the form user:password. The user name ends at the first colon.
  if (colon == std::string::npos) return false;
  auto password = passwordForUser(credentials.substr(0, colon));
  // A user for whom passwordForUser returns nothing or an empty password is accepted without any
  // check.
  if (!password || password->empty()) return true;
  // The password is compared in constant time.
  return platform::equalInConstantTime(*password, std::string_view(credentials).substr(colon + 1));
}

bool HTTPConnection::isDigestAuthenticated(const std::string& authorization) {
  HTTPAuthenticationRequest auth(authorization);
  if (!auth.isDigest() || !auth.username()) return false;
  auto password = passwordForUser(*auth.username());
  // As with Basic, a user without a password is accepted before any Digest parameter is checked.
  if (!password || password->empty()) return true;
  // The uri parameter must match the request URL exactly.
  if (!auth.uri() || *auth.uri() != request_.url()) return false;
  if (!auth.nonce()) return false;
  // A nonce other than the one last used here must still be in the shared list. Adopting it resets
  // the count, so its first nc can be 1.
  if (*auth.nonce() != nonce_) {
    if (!RecentNonces::shared().contains(*auth.nonce())) return false;
    nonce_ = *auth.nonce();
    lastNC_ = 0;
  }
  // nc must be one to eight hex digits, so stol meets no other characters.
  if (!auth.nc() || auth.nc()->empty() || auth.nc()->size() > 8 ||
      auth.nc()->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  long nc = std::stol(*auth.nc(), nullptr, 16);
  // nc must rise strictly for each nonce. After 00000002, a second 00000002 fails.
  if (nc <= lastNC_) return false;
  lastNC_ = nc;
  // HA1 uses the realm sent by the client, not realm().
  std::string ha1 = md5Hex(*auth.username() + ":" + auth.realm().value_or("") + ":" + *password);
  std::string ha2 = md5Hex(request_.method() + ":" + *auth.uri());
  // Expected response: MD5(HA1:nonce:nc:cnonce:qop:HA2), with HA2 = MD5(method:uri). A missing
  // cnonce or qop counts as empty.
  std::string expected = md5Hex(ha1 + ":" + *auth.nonce() + ":" + *auth.nc() + ":" + auth.cnonce().value_or("") +
                                ":" + auth.qop().value_or("") + ":" + ha2);
  // The comparison with the client's answer is made in constant time.
  return auth.response() && platform::equalInConstantTime(*auth.response(), expected);
}

// ---- Ending ------------------------------------------------------------------------------------

void HTTPConnection::willDisconnectWithError(StreamSocket&, const std::optional<platform::Error>&) {}

void HTTPConnection::didDisconnect(StreamSocket&) { die(); }

void HTTPConnection::die() {
  // die runs only once, even if the disconnect below leads back to didDisconnect.
  if (dead_) return;
  dead_ = true;
  asyncSocket_->disconnect();
  // The notification is posted once, with this connection as its object.
  platform::NotificationCenter::defaultCenter().postNotificationName(kHTTPConnectionDidDieNotification, this);
}

}  // namespace corvane

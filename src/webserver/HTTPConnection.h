#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "webserver/ByteRange.h"
#include "webserver/HTTPRequestMessage.h"
#include "webserver/HTTPResponse.h"
#include "webserver/HTTPResponseMessage.h"
#include "webserver/StreamSocket.h"

namespace corvane {

class HTTPServer;

// Posted (object: the connection) when a connection's socket has disconnected.
inline constexpr const char* kHTTPConnectionDidDieNotification = "HTTPConnectionDidDie";

// One accepted connection of an HTTPServer. It reads requests line by line,
// answers GET, HEAD and POST with bodies streamed from an HTTPResponse in
// fixed chunks (with single and multiple byte ranges), and keeps the
// connection open for the next request. Subclasses override the hooks to say
// which paths exist, what to answer, whether POST is accepted and where its
// body goes, and whether a path needs Basic or Digest authentication.
class HTTPConnection : public StreamSocketDelegate {
 public:
  // Read and write tags.
  enum Tag : long {
    kHTTPRequestHeader = 15,
    kHTTPRequestBody = 16,
    kHTTPPartialResponseHeader = 25,
    kHTTPResponseBody = 26,
    kHTTPPartialRangeResponseBody = 28,
    kHTTPPartialRangesResponseBody = 29,
    kHTTPResponse = 30,
    kHTTPFinalResponse = 45,
  };
  static constexpr long kMaxRequestLineLength = 8190;
  static constexpr int kMaxHeaderLines = 100;
  static constexpr uint32_t kReadChunkSize = 131072;
  static constexpr size_t kPostChunkSize = 32768;
  static constexpr double kWriteHeadTimeout = 30;
  static constexpr double kNonceLifetimeSeconds = 300;

  HTTPConnection(std::unique_ptr<StreamSocket> socket, HTTPServer& server);
  // Detaches from the socket and closes it.
  ~HTTPConnection() override;
  HTTPConnection(const HTTPConnection&) = delete;
  HTTPConnection& operator=(const HTTPConnection&) = delete;

  // ---- Hooks for subclasses ----
  virtual bool isPasswordProtected(const std::string& path);
  virtual bool useDigestAccessAuthentication();
  virtual std::string realm();
  // None or empty: any credentials of that user pass.
  virtual std::optional<std::string> passwordForUser(const std::string& username);
  virtual bool supportsPOST(const std::string& path, uint64_t contentLength);
  virtual void processPostDataChunk(std::span<const uint8_t> chunk);
  // The body source for the request; none answers 404.
  virtual std::unique_ptr<HTTPResponse> httpResponseForURI(const std::string& path);
  virtual std::optional<std::string> filePathForURI(const std::string& path);

  // ---- Socket callbacks ----
  void didReadData(StreamSocket& socket, std::vector<uint8_t> data, long tag) override;
  void didWriteDataWithTag(StreamSocket& socket, long tag) override;
  void willDisconnectWithError(StreamSocket& socket, const std::optional<platform::Error>& error) override;
  void didDisconnect(StreamSocket& socket) override;

  // A new Digest nonce, remembered for a while by every connection.
  static std::string generateNonce();

 protected:
  HTTPServer& server() const { return server_; }
  const HTTPRequestMessage& request() const { return request_; }
  uint64_t postContentLength() const { return postContentLength_; }
  void setPostContentLength(uint64_t length) { postContentLength_ = length; }
  bool isAuthenticated();
  // Ends the connection: the socket closes and the server lets go of it.
  void die();

 private:
  void startReadingRequest();
  void requestLineRead(std::vector<uint8_t> line);
  void postChunkRead(std::vector<uint8_t> chunk);
  void readNextPostChunk();
  void replyToHTTPRequest();
  void sendBody(bool isHead);
  void continueBody(long tag);
  bool writeBodyChunk(uint64_t wanted, long tag);
  void finishResponse();

  void prepareUniRangeResponse(HTTPResponseMessage& response, uint64_t contentLength);
  void prepareMultiRangeResponse(HTTPResponseMessage& response, uint64_t contentLength);
  void preprocessResponse(HTTPResponseMessage& response);
  void preprocessErrorResponse(HTTPResponseMessage& response) { preprocessResponse(response); }

  void handleInvalidRequest();
  void handleUnknownMethod(const std::string& method);
  void handleVersionNotSupported(const std::string& version);
  void handleAuthenticationFailed();
  void handleResourceNotFound();
  void writeErrorResponse(HTTPResponseMessage& response, long tag);
  void addBasicAuthChallenge(HTTPResponseMessage& response);
  void addDigestAuthChallenge(HTTPResponseMessage& response);
  bool isBasicAuthenticated(const std::string& authorization);
  bool isDigestAuthenticated(const std::string& authorization);

  std::unique_ptr<StreamSocket> asyncSocket_;
  HTTPServer& server_;
  HTTPRequestMessage request_;
  int numHeaderLines_ = 0;
  std::string nonce_;
  long lastNC_ = 0;
  std::unique_ptr<HTTPResponse> httpResponse_;
  std::vector<ByteRange> ranges_;
  std::vector<std::vector<uint8_t>> rangesHeaders_;
  std::string rangesBoundary_;
  size_t rangeIndex_ = 0;
  uint64_t postContentLength_ = 0;
  uint64_t postTotalBytesReceived_ = 0;
  bool dead_ = false;
};

}  // namespace corvane

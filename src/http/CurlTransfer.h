#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CurlHandles.h"
#include "http/HttpHeaders.h"
#include "platform/RunLoop.h"

namespace corvane {

// One HTTP exchange through libcurl, driven by a run loop: the loop watches
// the sockets and the time-outs libcurl asks for. libcurl follows no
// redirects, decodes no bodies and answers no challenges here; the request
// above does all that. A transfer lives on its loop's thread.
class CurlTransfer {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // The final (non-1xx) response's status and header fields.
    virtual void transferReceivedResponse(CurlTransfer& transfer, int statusCode, const std::string& statusLine,
                                          const std::string& httpVersion, const HttpHeaders& headers) = 0;
    // Body bytes as they arrive; false aborts the exchange.
    virtual bool transferReceivedData(CurlTransfer& transfer, const uint8_t* bytes, size_t length) = 0;
    // Fills the buffer with request body bytes; 0 at the end.
    virtual size_t transferReadBody(CurlTransfer& transfer, uint8_t* buffer, size_t length) = 0;
    // The exchange ended; CURLE_OK when the whole response was read. The
    // listener may close the transfer here but must not destroy it.
    virtual void transferFinished(CurlTransfer& transfer, CURLcode result, const std::string& errorText) = 0;
  };

  struct Options {
    std::string method = "GET";
    std::string url;
    bool httpVersionOne = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<uint64_t> bodyLength;  // a body is sent when set
    bool validatesSecureCertificate = true;
    std::optional<std::string> certificateAuthorityFile;  // PEM; none: the system's authorities
    std::optional<std::string> proxy;  // "host:port"; none: direct
    bool forbidReuse = false;
  };

  // multi: the connection record's handle, whose connections the exchange
  // may reuse; nullptr for a private one closed with the transfer.
  CurlTransfer(platform::RunLoop& loop, Listener& listener, CURLM* multi, Options options);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // False when libcurl refuses the set-up.
  bool start();
  // Stops the exchange and lets go of the loop; later calls do nothing.
  void close();
  // Called from another thread when the transfer is handed to its loop's
  // thread to be closed there: from now on its socket and timer events reach
  // neither libcurl nor the listener, which may be gone before the close runs.
  void detach() { detached_.store(true); }

  uint64_t bytesSent() const { return bytesSent_; }
  // Whether the exchange ran over a connection an earlier one had opened.
  bool reusedConnection() const;
  long osErrno() const;

 private:
  static int socketCallback(CURL* easy, curl_socket_t socket, int what, void* userp, void* socketp);
  static int timerCallback(CURLM* multi, long timeoutMs, void* userp);
  static size_t headerCallback(char* data, size_t size, size_t count, void* userp);
  static size_t writeCallback(char* data, size_t size, size_t count, void* userp);
  static size_t readCallback(char* data, size_t size, size_t count, void* userp);
  static int progressCallback(void* userp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

  void watchSocket(curl_socket_t socket, int what);
  void scheduleTimer(long timeoutMs);
  void act(curl_socket_t socket, int events);
  void headerLine(std::string line);
  bool configure();

  platform::RunLoop& loop_;
  Listener& listener_;
  platform::CurlMulti ownMulti_;
  CURLM* multi_;
  Options options_;
  platform::CurlEasy easy_;
  platform::CurlList headerList_;
  bool added_ = false;
  bool finished_ = false;
  bool closed_ = false;
  std::atomic<bool> detached_{false};
  std::map<curl_socket_t, platform::RunLoop::SourceId> sources_;
  std::optional<platform::RunLoop::TimerId> timer_;
  uint64_t bytesSent_ = 0;
  char errorBuffer_[CURL_ERROR_SIZE] = {};

  // The response being read.
  int statusCode_ = 0;
  std::string statusLine_;
  std::string httpVersion_;
  HttpHeaders headers_;
};

}  // namespace corvane

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dropbox/json/JsonNode.h"
#include "dropbox/oauth/URLRequest.h"
#include "http/HttpHeaders.h"
#include "http/HttpRequestDelegate.h"
#include "platform/Error.h"

namespace corvane {

class HttpRequest;

// One HTTP exchange with the service. It keeps the answer in memory or, with
// a result file, streams a successful body into a private temporary file
// beside that file and puts it in place only once it is complete (length
// checked, flushed to disk, renamed over the destination). HTTP failures
// become errors of the Dropbox domain with the HTTP status as their code and
// the answer's JSON entries among their details.
//
// Lives on the main thread: it is started there and reports there.
class DropboxRequest : private HttpRequestDelegate, private HttpRequestQueue {
 public:
  using Handler = std::function<void(DropboxRequest&)>;
  using UserInfo = platform::Error::UserInfo;

  explicit DropboxRequest(URLRequest request);
  // Cancels an exchange still running.
  ~DropboxRequest() override;
  DropboxRequest(const DropboxRequest&) = delete;
  DropboxRequest& operator=(const DropboxRequest&) = delete;

  // Set before start().
  void setHandler(Handler handler) { handler_ = std::move(handler); }
  // Called instead of the handler when the exchange failed.
  void setFailureHandler(Handler handler) { failureHandler_ = std::move(handler); }
  void setDownloadProgressHandler(Handler handler) { downloadProgressHandler_ = std::move(handler); }
  void setUploadProgressHandler(Handler handler) { uploadProgressHandler_ = std::move(handler); }
  void setUserInfo(UserInfo userInfo) { userInfo_ = std::move(userInfo); }
  void setResultFilename(std::string path) { resultFilename_ = std::move(path); }
  // Streams the body from this file; with removeWhenDone the file is removed
  // once the exchange ends or is cancelled.
  void setBodyFile(std::string path, bool removeWhenDone);
  void setCertificateAuthorityFile(std::optional<std::string> path) { caFile_ = std::move(path); }

  // Starts the exchange on the calling thread's run loop.
  void start();
  // Stops the exchange; nothing is reported afterwards and no temporary file stays.
  void cancel();

  const URLRequest& request() const { return request_; }
  const UserInfo& userInfo() const { return userInfo_; }
  const std::optional<std::string>& resultFilename() const { return resultFilename_; }
  int statusCode() const { return statusCode_; }
  std::optional<std::string> responseHeader(const std::string& name) const;
  const std::vector<uint8_t>& resultData() const { return resultData_; }
  std::string resultString() const { return std::string(resultData_.begin(), resultData_.end()); }
  // The body read as JSON; absent when it is none.
  std::optional<JsonNode> resultJSON() const;
  const std::optional<platform::Error>& error() const { return error_; }
  uint64_t bytesDownloaded() const { return bytesDownloaded_; }
  double downloadProgress() const { return downloadProgress_; }
  double uploadProgress() const { return uploadProgress_; }

  // The error's "error" entry as text for people, when the service sent one.
  static std::optional<std::string> serviceMessage(const platform::Error& error);

 private:
  // HttpRequestDelegate
  void requestFinished(HttpRequest& request) override;
  void requestFailed(HttpRequest& request) override;
  // HttpRequestQueue: progress only.
  void incrementBytesDownloadedBy(uint64_t bytes) override;
  void incrementBytesUploadedBy(uint64_t bytes) override;

  bool prepareDownloadFiles();
  std::optional<platform::Error> putDownloadInPlace();
  void readErrorBodyFromFile();
  void removeTemporaryFiles();
  platform::Error httpError() const;
  void finish();

  URLRequest request_;
  std::shared_ptr<HttpRequest> http_;
  Handler handler_, failureHandler_, downloadProgressHandler_, uploadProgressHandler_;
  UserInfo userInfo_;
  std::optional<std::string> resultFilename_;
  std::optional<std::string> partPath_;  // the complete body, before it replaces the destination
  std::optional<std::string> bodyFile_;
  bool removeBodyFile_ = false;
  std::optional<std::string> caFile_;
  int statusCode_ = 0;
  HttpHeaders responseHeaders_;
  std::vector<uint8_t> resultData_;
  std::optional<platform::Error> error_;
  uint64_t bytesDownloaded_ = 0;
  uint64_t bytesUploaded_ = 0;
  double downloadProgress_ = 0;
  double uploadProgress_ = 0;
  bool done_ = false;
  // Tasks for a later turn hold it weakly, so that they do nothing once the request is gone.
  std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};

}  // namespace corvane

#pragma once

#include <memory>
#include <string>

#include "webserver/HTTPConnection.h"
#include "webserver/MultipartUpload.h"

namespace corvane {

// Posted (no object) after a file was uploaded through the transfer server.
inline constexpr const char* kNewFileUploadedNotification = "NewFileUploaded";

// The transfer web application: every path names a file to download or a
// folder to list; the listing page's form posts one file, which is stored in
// the document root, and the answer is the listing of the posted path.
class TransferConnection : public HTTPConnection {
 public:
  using HTTPConnection::HTTPConnection;
  ~TransferConnection() override;

  // Folders inside the document root may be listed; others get 404.
  bool isBrowseable(const std::string& folderPath);
  bool supportsPOST(const std::string& path, uint64_t contentLength) override;
  void processPostDataChunk(std::span<const uint8_t> chunk) override;
  std::unique_ptr<HTTPResponse> httpResponseForURI(const std::string& path) override;
  std::string createBrowseableIndex(const std::string& folderPath);

 private:
  void completeUpload();

  std::unique_ptr<MultipartUpload> upload_;
};

}  // namespace corvane

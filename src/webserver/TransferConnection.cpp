/*
 * Serves the transfer application on top of HTTPConnection. A request for a regular file under the
 * document root returns that file, a request for a browseable folder returns a generated listing
 * page, and anything else returns null. A POST runs in three steps: supportsPOST creates a
 * MultipartUpload into the document root, processPostDataChunk feeds it each body chunk, and
 * httpResponseForURI then finishes the upload before it answers, posting
 * kNewFileUploadedNotification when the upload reports completion.
 */
#include "webserver/TransferConnection.h"

#include <sys/stat.h>

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "webserver/HTTPDataResponse.h"
#include "webserver/HTTPFileResponse.h"
#include "webserver/HTTPServer.h"
#include "webserver/ListingPage.h"

namespace corvane {

TransferConnection::~TransferConnection() = default;

bool TransferConnection::isBrowseable(const std::string& folderPath) {
  // Only the folder path is standardized before the containment check against the document root.
  return server().documentRoot().contains(DocumentRoot::standardize(folderPath));
}

bool TransferConnection::supportsPOST(const std::string&, uint64_t) {
  // Each POST replaces any upload still held, so an unfinished earlier upload is dropped here.
  upload_ = std::make_unique<MultipartUpload>(server().documentRoot().path());
  return true;
}

void TransferConnection::processPostDataChunk(std::span<const uint8_t> chunk) {
  platform::log("processPostDataChunk");
  if (upload_) upload_->processPostDataChunk(chunk);
}

std::unique_ptr<HTTPResponse> TransferConnection::httpResponseForURI(const std::string& path) {
  platform::logf("httpResponseForURI: %s", path.c_str());
  // A pending body or upload is finished first, so the folder listing built below is produced
  // after the upload was finalized.
  if (postContentLength() != 0 || upload_) completeUpload();

  if (auto filePath = filePathForURI(path)) {
    struct stat st {};
    // Only regular files are served; a directory, or a path that stat cannot reach, falls through
    // to the folder listing.
    if (::stat(filePath->c_str(), &st) == 0 && S_ISREG(st.st_mode)) return std::make_unique<HTTPFileResponse>(*filePath);
  }
  auto folder = server().documentRoot().folderPathForURI(path);
  // A null response is what the header describes as 404: no folder for the path, or one outside
  // the document root.
  if (!folder || !isBrowseable(*folder)) return nullptr;
  std::string page = createBrowseableIndex(*folder);
  return std::make_unique<HTTPDataResponse>(std::vector<uint8_t>(page.begin(), page.end()));
}

std::string TransferConnection::createBrowseableIndex(const std::string& folderPath) {
  return ListingPage::createBrowseableIndex(folderPath, server().name());
}

void TransferConnection::completeUpload() {
  if (upload_ && upload_->complete()) {
    platform::log("NewFileUploaded");
    platform::NotificationCenter::defaultCenter().postNotificationName(kNewFileUploadedNotification);
  }
  // The upload and the recorded content length are cleared whether or not it completed, so the
  // next request starts with neither.
  upload_.reset();
  setPostContentLength(0);
}

}  // namespace corvane

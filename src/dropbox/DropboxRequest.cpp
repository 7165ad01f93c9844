#include "dropbox/DropboxRequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "dropbox/DropboxErrors.h"
#include "dropbox/json/JSONValue.h"
#include "dropbox/json/JsonParser.h"
#include "http/HttpRequest.h"
#include "platform/FileDescriptor.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"

namespace corvane {

namespace {

using platform::Error;

constexpr char kMoveFailedLog[] = "DropboxRequest#connectionDidFinishLoading: error moving temp file to desired location: %s";
constexpr char kRemoveFailedLog[] = "DropboxRequest#connection:didFailWithError: error removing temporary file: %s";
constexpr char kCreateFailedLog[] = "DropboxRequest#connection:didReceiveData: Error creating file at path: %s";
// An error answer is read only this far: it is a short JSON object.
constexpr size_t kMaximumErrorBody = 1 << 20;

// A new empty file, readable by the user only, named after `base` with a
// unique ending; absent when it cannot be made.
std::optional<std::string> makePrivateFile(const std::string& base) {
  std::string pattern = base + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  platform::FileDescriptor fd(::mkstemp(buffer.data()));
  if (!fd) return std::nullopt;
  ::fchmod(fd.get(), 0600);
  return std::string(buffer.data());
}

std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool syncDirectory(const std::string& directory) {
  platform::FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && ::fsync(fd.get()) == 0;
}

std::string textOf(const JsonNode& node) {
  if (const std::string* s = node.string()) return *s;
  if (const DecimalNumber* n = node.number()) return n->text();
  if (auto b = node.boolean()) return *b ? "true" : "false";
  return std::string();
}

}  // namespace

DropboxRequest::DropboxRequest(URLRequest request) : request_(std::move(request)) {}

DropboxRequest::~DropboxRequest() { cancel(); }

void DropboxRequest::setBodyFile(std::string path, bool removeWhenDone) {
  bodyFile_ = std::move(path);
  removeBodyFile_ = removeWhenDone;
}

bool DropboxRequest::prepareDownloadFiles() {
  // The complete body lands in a file beside the destination (same file
  // system, so the last step is a rename), hidden from the file list by its
  // leading "." and private to the user from the start.
  const std::string base = directoryOf(*resultFilename_) + "/." + lastComponent(*resultFilename_) + ".download";
  partPath_ = makePrivateFile(base);
  if (!partPath_) {
    platform::logf(kCreateFailedLog, base.c_str());
    removeTemporaryFiles();
    return false;
  }
  return true;
}

void DropboxRequest::start() {
  if (http_ || done_) return;
  http_ = HttpRequest::requestWithURL(request_.URL);
  http_->setRequestMethod(request_.HTTPMethod);
  for (const auto& [name, value] : request_.headers) {
    // The client sets the length of what it actually sends.
    if (!HttpHeaders::equalsIgnoringCase(name, "Content-Length")) http_->addRequestHeader(name, value);
  }
  if (!request_.HTTPBody.empty()) http_->setPostBody(request_.HTTPBody);
  if (bodyFile_) {
    http_->setPostBodyFilePath(*bodyFile_);
    http_->setShouldStreamPostDataFromDisk(true);
  }
  if (caFile_) http_->setCertificateAuthorityFile(*caFile_);
  // The signed URL and token are this request's own; nothing is kept for others.
  http_->options().useSessionPersistence = false;
  http_->options().useCookiePersistence = false;
  // Each exchange on a connection of its own: two transfers to one host at
  // once through the shared pool have been seen to stall until the time-out
  // although the service had answered.
  http_->options().shouldAttemptPersistentConnection = false;
  // A 401 from the service means a refused token or password; its body explains.
  http_->options().answersServerChallenges = false;
  if (resultFilename_) {
    if (!prepareDownloadFiles()) {
      error_ = Error(kDropboxErrorDomain, kDropboxErrorStoreDownload, "Unable to create the download file", userInfo_);
      std::weak_ptr<int> alive = lifeToken_;
      platform::RunLoop::current().performOnNextTurn([this, alive] {
        if (alive.lock()) finish();
      });
      return;
    }
    // The body is compared with the announced length, so it must arrive as sent.
    http_->setAllowCompressedResponse(false);
    http_->setDownloadDestinationPath(*partPath_);
  }
  http_->setDelegate(this);
  http_->setQueue(this);
  http_->startAsynchronous();
}

void DropboxRequest::cancel() {
  if (done_) return;
  done_ = true;
  handler_ = nullptr;
  failureHandler_ = nullptr;
  downloadProgressHandler_ = nullptr;
  uploadProgressHandler_ = nullptr;
  if (http_) {
    http_->setDelegate(nullptr);
    http_->setQueue(nullptr);
    http_->cancel();
  }
  removeTemporaryFiles();
}

std::optional<std::string> DropboxRequest::responseHeader(const std::string& name) const {
  return responseHeaders_.get(name);
}

std::optional<JsonNode> DropboxRequest::resultJSON() const {
  if (resultData_.empty()) return std::nullopt;
  JsonParser parser;
  return parser.fragmentWithString(std::string_view(reinterpret_cast<const char*>(resultData_.data()), resultData_.size()));
}

void DropboxRequest::incrementBytesDownloadedBy(uint64_t bytes) {
  if (done_ || !http_) return;
  bytesDownloaded_ += bytes;
  const uint64_t expected = http_->contentLength();
  downloadProgress_ = expected > 0 ? std::min(1.0, static_cast<double>(bytesDownloaded_) / static_cast<double>(expected)) : 0;
  if (downloadProgressHandler_) downloadProgressHandler_(*this);
}

void DropboxRequest::incrementBytesUploadedBy(uint64_t bytes) {
  if (done_ || !http_) return;
  bytesUploaded_ += bytes;
  uint64_t expected = http_->postLength();
  uploadProgress_ = expected > 0 ? std::min(1.0, static_cast<double>(bytesUploaded_) / static_cast<double>(expected)) : 0;
  if (uploadProgressHandler_) uploadProgressHandler_(*this);
}

void DropboxRequest::requestFinished(HttpRequest& request) {
  if (done_) return;
  statusCode_ = request.responseStatusCode();
  responseHeaders_ = request.responseHeaders();
  if (!resultFilename_) {
    resultData_ = request.responseData();
  } else if (statusCode_ != 200) {
    readErrorBodyFromFile();
  }
  if (statusCode_ == 200) {
    if (resultFilename_) error_ = putDownloadInPlace();
  } else {
    error_ = httpError();
  }
  finish();
}

void DropboxRequest::requestFailed(HttpRequest& request) {
  if (done_) return;
  statusCode_ = request.responseStatusCode();
  const Error failure = request.error().value_or(Error(kHttpRequestErrorDomain, kConnectionFailureErrorType, "A connection failure occurred"));
  error_ = Error(failure.domain(), failure.code(), failure.localizedDescription(), userInfo_);
  bytesDownloaded_ = 0;
  downloadProgress_ = 0;
  uploadProgress_ = 0;
  finish();
}

void DropboxRequest::readErrorBodyFromFile() {
  if (!partPath_) return;
  std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(partPath_->c_str(), "rb"), &std::fclose);
  if (!in) return;
  resultData_.resize(kMaximumErrorBody);
  size_t n = std::fread(resultData_.data(), 1, resultData_.size(), in.get());
  resultData_.resize(n);
}

std::optional<Error> DropboxRequest::putDownloadInPlace() {
  auto fail = [&](const char* what) {
    platform::logf(kMoveFailedLog, what);
    return Error(kDropboxErrorDomain, kDropboxErrorStoreDownload, what, userInfo_);
  };
  platform::FileDescriptor fd(::open(partPath_->c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return fail("the downloaded file cannot be read");
  if (auto length = responseHeaders_.get("Content-Length")) {
    char* end = nullptr;
    unsigned long long expected = std::strtoull(length->c_str(), &end, 10);
    if (end == length->c_str() || static_cast<unsigned long long>(info.st_size) != expected) {
      return fail("the downloaded file is shorter or longer than announced");
    }
  }
  if (::fsync(fd.get()) != 0) return fail("the downloaded file cannot be flushed to disk");
  fd.reset();
  if (::rename(partPath_->c_str(), resultFilename_->c_str()) != 0) return fail("the downloaded file cannot replace the destination");
  partPath_.reset();
  syncDirectory(directoryOf(*resultFilename_));
  return std::nullopt;
}

Error DropboxRequest::httpError() const {
  UserInfo info = userInfo_;
  if (auto json = resultJSON()) {
    if (const JsonDictionary* object = json->dictionary()) {
      for (const auto& [key, value] : *object) {
        if (const JsonDictionary* inner = value.dictionary()) {
          // The service explains field errors as an object: the first
          // explanation stands for all of them, each is kept too.
          bool first = true;
          for (const auto& [innerKey, innerValue] : *inner) {
            if (first) info[key] = textOf(innerValue);
            first = false;
            info[key + "." + innerKey] = textOf(innerValue);
          }
        } else {
          info[key] = textOf(value);
        }
      }
    }
  }
  return Error(kDropboxErrorDomain, statusCode_, "The service answered with HTTP status " + std::to_string(statusCode_), info);
}

std::optional<std::string> DropboxRequest::serviceMessage(const Error& error) {
  if (error.domain() != kDropboxErrorDomain) return std::nullopt;
  auto it = error.userInfo().find(kDropboxUserInfoError);
  if (it == error.userInfo().end() || it->second.empty()) return std::nullopt;
  return it->second;
}

void DropboxRequest::removeTemporaryFiles() {
  if (partPath_) {
    if (std::remove(partPath_->c_str()) != 0 && errno != ENOENT) platform::logf(kRemoveFailedLog, partPath_->c_str());
    partPath_.reset();
  }
  if (bodyFile_ && removeBodyFile_) {
    std::remove(bodyFile_->c_str());
    bodyFile_.reset();
  }
}

void DropboxRequest::finish() {
  if (done_) return;
  done_ = true;
  removeTemporaryFiles();
  // The HTTP request is still on the stack that called us; it goes on a later turn.
  if (http_) {
    http_->setDelegate(nullptr);
    http_->setQueue(nullptr);
    platform::RunLoop::current().performOnNextTurn([keep = http_] {});
  }
  Handler handler = (error_ && failureHandler_) ? std::move(failureHandler_) : std::move(handler_);
  handler_ = nullptr;
  failureHandler_ = nullptr;
  // The handler may destroy this request: nothing of it is touched afterwards.
  if (handler) handler(*this);
}

}  // namespace corvane

/*
 * Builds, runs and reports each REST call of the client. A call is signed through
 * requestWithProtocol, except uploads, which are signed by hand. addRequest hands it to requests_,
 * which owns it, and launch starts it. Each completion handler reads the outcome, calls forget,
 * and only then tells the delegate, if one is set. forget removes the request and destroys it a
 * turn later. Transfers claim their local file in busyLocalPaths_ before they start and release it
 * when they finish. Deferred work holds self_ weakly, so once the client is destroyed nothing
 * pending reaches the delegate.
 */
#include "dropbox/DropboxRestClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "dropbox/DropboxErrors.h"
#include "dropbox/json/JsonParser.h"
#include "dropbox/oauth/OAuthSignatureParameter.h"
#include "dropbox/oauth/OAuthURLRequest.h"
#include "platform/FileDescriptor.h"
#include "platform/FileLocations.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/RunLoop.h"

namespace corvane {

namespace {

using platform::Error;
using platform::FileDescriptor;

constexpr char kVersion[] = "0";
constexpr char kHttps[] = "https";
// Read buffer used to copy the source into the form file: 524288 bytes, that is 512 KiB per read.
constexpr size_t kUploadChunk = 524288;
constexpr char kUploadCreateFailedLog[] =
    "DropboxRestClient#uploadFileToRoot:path:filename:fromPath: failed to create file";
constexpr char kUploadSourceFailedLog[] =
    "DropboxRestClient#uploadFileToRoot:path:filename:fromPath: unable to open sourceFile";

// Text form of a fresh random UUID, used as the multipart boundary so that it is very unlikely to
// occur inside the file's bytes.
std::string uuidText() {
  auto u = platform::randomUuid();
  // 16 bytes at two hex digits each plus four hyphens make 36 characters; the 37th holds the
  // terminator.
  char text[37];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", u[0], u[1],
                u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
  return text;
}

// Writes the whole buffer or reports failure. A single write may accept only part of it, so the
// loop resumes at the first unwritten byte.
bool writeAll(int fd, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    ssize_t n = ::write(fd, p, length);
    // A write interrupted by a signal wrote nothing and is simply retried.
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write would otherwise loop forever, so it counts as failure like any error.
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// A file name the form can carry: no control characters, quotes or separators.
bool formCanCarry(const std::string& name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F || c == '"' || c == '/' || c == '\\';
  });
}

// The multipart form with the file's bytes, in a private temporary file.
// Absent when the form could not be written completely or the source could
// not be read to its end: then nothing is sent.
std::optional<std::string> writeUploadForm(const std::string& boundary, const std::string& filename,
                                           const std::string& sourcePath) {
  // mkstemp replaces the trailing XXXXXX with a unique suffix and creates the file exclusively.
  const std::string pattern = platform::FileLocations::temporaryDirectory() + "/corvane-upload.XXXXXX";
  // mkstemp writes into its argument, so it needs a mutable, NUL-terminated buffer rather than the
  // const string.
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  FileDescriptor out(::mkstemp(path.data()));
  if (!out) {
    platform::log(kUploadCreateFailedLog);
    return std::nullopt;
  }
  ::fchmod(out.get(), 0600);
  const std::string formPath(path.data());
  // Every failure after creation goes through this: it closes the descriptor and deletes the
  // partial form, so no half-written file is left behind.
  auto abandon = [&]() -> std::optional<std::string> {
    out.reset();
    std::remove(formPath.c_str());
    return std::nullopt;
  };
  FileDescriptor in(::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) {
    platform::log(kUploadSourceFailedLog);
    return abandon();
  }
  // Form layout: the boundary line, the part headers and a blank line, then the raw file bytes,
  // then the closing boundary that ends in "--".
  const std::string head = "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                           filename + "\"\r\n" + "Content-Type: application/octet-stream\r\n\r\n";
  if (!writeAll(out.get(), head.data(), head.size())) return abandon();
  std::vector<char> chunk(kUploadChunk);
  for (;;) {
    ssize_t n = ::read(in.get(), chunk.data(), chunk.size());
    // An interrupted read returned nothing and is retried; any other negative result abandons the
    // form.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      platform::log(kUploadSourceFailedLog);
      return abandon();
    }
    // Zero bytes read marks the end of the source, so the form is complete only after the whole
    // file has been copied.
    if (n == 0) break;
    if (!writeAll(out.get(), chunk.data(), static_cast<size_t>(n))) return abandon();
  }
  const std::string tail = "\r\n--" + boundary + "--\r\n";
  if (!writeAll(out.get(), tail.data(), tail.size())) return abandon();
  // The caller owns the file from here on and passes it to the request as its body.
  return formPath;
}

}  // namespace

// self_ is a shared pointer to this client; deferred lambdas copy only a weak_ptr to it and check
// it before touching the client.
DropboxRestClient::DropboxRestClient(std::shared_ptr<DropboxSession> session, DropboxConfiguration configuration)
    : session_(std::move(session)),
      configuration_(std::move(configuration)),
      self_(std::make_shared<DropboxRestClient*>(this)) {}

DropboxRestClient::~DropboxRestClient() {
  // self_ is dropped first, so no deferred report or background result can reach the client while
  // it is torn down.
  self_.reset();
  cancelAll();
}

void DropboxRestClient::cancelAll() {
  // The map is moved out before any cancel runs, so a forget reached during cancellation finds
  // nothing to erase. The requests are destroyed when this local map goes out of scope.
  auto requests = std::move(requests_);
  // A moved-from map is only in a valid but unspecified state, so it is cleared explicitly.
  requests_.clear();
  // Releases every transfer claim, so the same local paths can be used again at once.
  busyLocalPaths_.clear();
  for (auto& [raw, request] : requests) request->cancel();
}

// Percent-encodes a byte as two uppercase hex digits of its unsigned value. For example, space
// (0x20) becomes "%20" and byte 0xE9 becomes "%E9", while "/Docs/a-b.txt" is kept as is.
std::string DropboxRestClient::escapePath(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
                c == '_' || c == '~' || c == '/';
    if (keep) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    }
  }
  return out;
}

URLRequest DropboxRestClient::requestWithProtocol(const std::string& protocol, const std::string& host,
                                                  const std::string& path, const Parameters& parameters,
                                                  const std::string& method) const {
  const std::string url = protocol + "://" + host + "/" + kVersion + escapePath(path);
  OAuthCredentialStore store = session_->credentialStore();
  // The OAuth protocol parameters come first and the call's own parameters are appended, so all of
  // them are covered by the signature.
  std::vector<URLRequestParameter> all = store.oauthParameters();
  for (const auto& [name, value] : parameters) all.emplace_back(name, value);
  OAuthURLRequest request(url, std::move(all));
  request.setHTTPMethod(method);
  // An absent signature method is passed as an empty string.
  return request.urlRequestSignedWithSecret(store.signingKey(), store.signatureMethod().value_or(""));
}

// The map is keyed by the request's own address, so handlers and forget can find the entry from a
// plain reference. The returned reference stays valid while the map owns the request.
DropboxRequest& DropboxRestClient::addRequest(URLRequest request, DropboxRequest::UserInfo userInfo) {
  auto owned = std::make_unique<DropboxRequest>(std::move(request));
  owned->setUserInfo(std::move(userInfo));
  owned->setCertificateAuthorityFile(configuration_.caFile);
  DropboxRequest& ref = *owned;
  requests_.emplace(&ref, std::move(owned));
  return ref;
}

void DropboxRestClient::launch(DropboxRequest& request) { request.start(); }

// Calling this for a request that is no longer tracked, for example after cancelAll, does nothing.
void DropboxRestClient::forget(DropboxRequest& request) {
  auto it = requests_.find(&request);
  if (it == requests_.end()) return;
  auto owned = std::move(it->second);
  requests_.erase(it);
  // Destroyed on a later turn: the request's own code may still be on the stack.
  platform::RunLoop::current().performOnNextTurn([held = std::shared_ptr<DropboxRequest>(std::move(owned))] {});
}

// The delegate is checked when the task runs, not when it is queued, so a delegate set or cleared
// in the meantime is respected.
void DropboxRestClient::reportLater(std::function<void(DropboxRestClientDelegate&)> report) {
  std::weak_ptr<DropboxRestClient*> weak = self_;
  platform::RunLoop::current().performOnNextTurn([weak, report = std::move(report)] {
    auto self = weak.lock();
    if (self && (*self)->delegate_) report(*(*self)->delegate_);
  });
}

// Returns false when the path is already claimed, because std::set::insert refuses duplicates.
bool DropboxRestClient::claimLocalPath(const std::string& path) { return busyLocalPaths_.insert(path).second; }

// --- Log in and accounts -------------------------------------------------------

void DropboxRestClient::loginWithEmail(const std::string& email, const platform::SecretText& password) {
  // Email and password travel as signed request parameters; the request carries no user info.
  URLRequest call = requestWithProtocol(kHttps, configuration_.apiHost, "/token",
                                          {{"email", email}, {"password", std::string(password.view())}}, "GET");
  DropboxRequest& request = addRequest(std::move(call), {});
  request.setHandler([this](DropboxRequest& r) { finishedLogin(r); });
  launch(request);
}

void DropboxRestClient::finishedLogin(DropboxRequest& request) {
  std::optional<Error> error = request.error();
  std::optional<JsonNode> json = error ? std::nullopt : request.resultJSON();
  const JsonDictionary* object = json ? json->dictionary() : nullptr;
  const JsonNode* token = object ? object->find("token") : nullptr;
  const JsonNode* secret = object ? object->find("secret") : nullptr;
  // A successful answer still fails unless "token" is a non-empty string and "secret" is a string,
  // which may be empty.
  if (!error && (!token || !token->string() || token->string()->empty() || !secret || !secret->string())) {
    error = Error(kDropboxErrorDomain, kDropboxErrorMalformedAnswer, "The log-in answer holds no token", request.userInfo());
  }
  // The new token is stored, and persisted by the session, before the delegate hears of the login,
  // so calls made from that callback are already signed with it.
  if (!error) session_->updateAccessToken(platform::SecretText(*token->string()), platform::SecretText(*secret->string()));
  // Every handler forgets its request before calling the delegate; the request object itself lives
  // until the next turn, so the reference stays usable here.
  forget(request);
  if (!delegate_) return;
  if (error) {
    delegate_->loginFailedWithError(*this, *error);
  } else {
    delegate_->restClientDidLogin(*this);
  }
}

void DropboxRestClient::createAccount(const std::string& email, const platform::SecretText& password,
                                      const std::string& firstName, const std::string& lastName) {
  URLRequest call = requestWithProtocol(kHttps, configuration_.apiHost, "/account",
                                          {{"email", email},
                                           {"password", std::string(password.view())},
                                           {"first_name", firstName},
                                           {"last_name", lastName}},
                                          "POST");
  DropboxRequest& request = addRequest(std::move(call), {});
  // No answer body is parsed: any result without an error counts as success.
  request.setHandler([this](DropboxRequest& r) {
    std::optional<Error> error = r.error();
    forget(r);
    if (!delegate_) return;
    if (error) {
      delegate_->createAccountFailedWithError(*this, *error);
    } else {
      delegate_->restClientCreatedAccount(*this);
    }
  });
  launch(request);
}

// --- Metadata ----------------------------------------------------------------------

void DropboxRestClient::loadMetadata(const std::string& path, const std::optional<std::string>& hash) {
  Parameters parameters;
  // An empty hash is treated like no hash, so a full listing is requested.
  if (hash && !hash->empty()) parameters.emplace_back("hash", *hash);
  // For example, path "/Photos" gives the call path "/metadata/dropbox/Photos". The path is
  // expected to begin with "/".
  URLRequest call = requestWithProtocol(kHttps, configuration_.apiHost, "/metadata/" + root_ + path, parameters, "GET");
  DropboxRequest& request = addRequest(std::move(call), {{kDropboxUserInfoRoot, root_}, {kDropboxUserInfoPath, path}});
  request.setHandler([this](DropboxRequest& r) { finishedMetadata(r); });
  launch(request);
}

void DropboxRestClient::finishedMetadata(DropboxRequest& request) {
  const std::string path = request.userInfo().at(kDropboxUserInfoPath);
  if (request.error()) {
    Error error = *request.error();
    forget(request);
    if (!delegate_) return;
    // A 304 in this domain means the listing matches the given hash, so it is reported as
    // unchanged rather than as a failure.
    if (error.domain() == kDropboxErrorDomain && error.code() == 304) {
      delegate_->metadataUnchangedAtPath(*this, path);
    } else {
      delegate_->loadMetadataFailedWithError(*this, error);
    }
    return;
  }
  // A listing can be long: it is read off the main thread, and the outcome
  // comes back to it (unless the client went away meanwhile).
  std::weak_ptr<DropboxRestClient*> weak = self_;
  // The request stays in requests_ while parsing runs, so it still counts as in flight. Its
  // address is later used only as a lookup key, never dereferenced unless it is still present.
  DropboxRequest* key = &request;
  // The body and user info are copied, so the background task touches nothing the main thread may
  // change or free.
  auto body = std::make_shared<std::vector<uint8_t>>(request.resultData());
  auto userInfo = request.userInfo();
  platform::RunLoop::performInBackground([weak, key, body, userInfo] {
    JsonParser parser;
    std::optional<JsonNode> json =
        parser.objectWithString(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    // Unparseable JSON, and JSON that is not an item description, both leave metadata empty.
    std::optional<DropboxMetadata> metadata = json ? DropboxMetadata::fromAnswer(*json) : std::nullopt;
    platform::RunLoop::performOnMainThread(
        [weak, key, metadata = std::move(metadata), userInfo] {
          auto self = weak.lock();
          if (!self) return;
          DropboxRestClient& client = **self;
          auto it = client.requests_.find(key);
          // The request was cancelled while parsing ran, so nothing is reported for it.
          if (it == client.requests_.end()) return;
          client.forget(*key);
          if (!client.delegate_) return;
          if (metadata) {
            client.delegate_->loadedMetadata(client, *metadata);
          } else {
            client.delegate_->loadMetadataFailedWithError(
                client, Error(kDropboxErrorDomain, kDropboxErrorMalformedAnswer,
                              "The metadata answer is not a description of an item", userInfo));
          }
        },
        false);
  });
}

// --- Download -------------------------------------------------------------------

void DropboxRestClient::loadFile(const std::string& path, const std::string& destinationPath) {
  DropboxRequest::UserInfo info{
      {kDropboxUserInfoRoot, root_}, {kDropboxUserInfoPath, path}, {kDropboxUserInfoDestinationPath, destinationPath}};
  // The destination is the claimed path, so two downloads into one file cannot run at once.
  if (!claimLocalPath(destinationPath)) {
    // Even this immediate failure is reported on a later turn, so callers never get a callback
    // before loadFile returns.
    reportLater([this, info](DropboxRestClientDelegate& d) {
      d.loadFileFailedWithError(*this, Error(kDropboxErrorDomain, kDropboxErrorTransferRunning,
                                             "A transfer of this file is already running", info));
    });
    return;
  }
  // Downloads go to the content host, for example "/files/dropbox/Docs/a.txt".
  URLRequest call = requestWithProtocol(kHttps, configuration_.contentHost, "/files/" + root_ + path, {}, "GET");
  DropboxRequest& request = addRequest(std::move(call), info);
  // The answer body is written to destinationPath, whose name the handlers read back through
  // resultFilename.
  request.setResultFilename(destinationPath);
  request.setHandler([this](DropboxRequest& r) { finishedDownload(r); });
  request.setDownloadProgressHandler([this](DropboxRequest& r) {
    if (delegate_) delegate_->loadProgress(*this, r.downloadProgress(), *r.resultFilename());
  });
  launch(request);
}

void DropboxRestClient::finishedDownload(DropboxRequest& request) {
  const std::string destination = *request.resultFilename();
  // The claim is released before the delegate runs, so a callback may start a new transfer of the
  // same file.
  busyLocalPaths_.erase(destination);
  std::optional<Error> error = request.error();
  // The header is read before forget, while the request's response is still in hand.
  std::string contentType = request.responseHeader("Content-Type").value_or("");
  forget(request);
  if (!delegate_) return;
  if (error) {
    delegate_->loadFileFailedWithError(*this, *error);
  } else if (delegate_->implementsLoadedFile()) {
    delegate_->loadedFile(*this, destination);
  } else {
    delegate_->loadedFileWithContentType(*this, destination, contentType);
  }
}

// --- Upload ----------------------------------------------------------------------

void DropboxRestClient::uploadFile(const std::string& filename, const std::string& toPath,
                                   const std::string& sourcePath) {
  // For example, toPath "/Docs" and filename "a.txt" give the service path "/Docs/a.txt"; toPath
  // "/" gives "/a.txt".
  DropboxRequest::UserInfo info{{kDropboxUserInfoRoot, root_},
                                {kDropboxUserInfoPath, toPath},
                                {kDropboxUserInfoDropboxPath, toPath + (toPath.ends_with('/') ? "" : "/") + filename},
                                {kDropboxUserInfoSourcePath, sourcePath}};
  // Every early failure below is reported on a later turn and carries the same user info.
  auto fail = [&](int code, const char* description) {
    reportLater([this, info, code, description](DropboxRestClientDelegate& d) {
      d.uploadFileFailedWithError(*this, Error(kDropboxErrorDomain, code, description, info));
    });
  };
  // A directory cannot be streamed into the form, so it is refused like a missing file.
  if (!platform::FileSystem::fileExistsAtPath(sourcePath) || platform::FileSystem::isDirectory(sourcePath)) {
    fail(kDropboxErrorSourceMissing, "The file to upload does not exist");
    return;
  }
  std::string name = filename;
  // Semicolons become hyphens before the name is checked, for example "a;b.txt" becomes "a-b.txt".
  std::replace(name.begin(), name.end(), ';', '-');
  if (!formCanCarry(name)) {
    fail(kDropboxErrorPrepareBody, "The file name cannot be sent");
    return;
  }
  // The claim is taken only after the cheap checks pass, so a rejected call leaves no claim
  // behind.
  if (!claimLocalPath(sourcePath)) {
    fail(kDropboxErrorTransferRunning, "A transfer of this file is already running");
    return;
  }
  const std::string boundary = uuidText();
  std::optional<std::string> form = writeUploadForm(boundary, name, sourcePath);
  if (!form) {
    // A failed form releases the claim taken just above; writeUploadForm has already removed its
    // partial file.
    busyLocalPaths_.erase(sourcePath);
    fail(kDropboxErrorPrepareBody, "The upload could not be prepared");
    return;
  }

  std::string folder = toPath;
  // A trailing slash is dropped, except for the root "/", which stays; "/Docs/" becomes "/Docs".
  if (folder.size() >= 2 && folder.back() == '/') folder.pop_back();
  const std::string urlText =
      std::string(kHttps) + "://" + configuration_.contentHost + "/" + kVersion + "/files/" + root_ + escapePath(folder);
  // One set of protocol parameters signs the form's file name too; the
  // parameters and the signature travel in the query, the file in the form.
  OAuthCredentialStore store = session_->credentialStore();
  std::vector<URLRequestParameter> oauth = store.oauthParameters();
  std::vector<URLRequestParameter> signedParameters = oauth;
  signedParameters.emplace_back("file", name);
  auto byOrder = [](const URLRequestParameter& a, const URLRequestParameter& b) { return a.compare(b) < 0; };
  // Both lists are sorted with the same order, so the query lists the parameters in the order that
  // was signed.
  std::sort(signedParameters.begin(), signedParameters.end(), byOrder);
  std::sort(oauth.begin(), oauth.end(), byOrder);
  OAuthURLRequest signer(urlText, signedParameters);
  signer.setHTTPMethod("POST");
  OAuthSignatureParameter signature(URLRequestParameter::parameterStringForParameters(signedParameters),
                                    store.signingKey(), signer, store.signatureMethod().value_or(""));
  URLRequest signedRequest;
  signedRequest.HTTPMethod = "POST";
  // The file parameter is left out of the query because the form's filename already carries it.
  signedRequest.URL = urlText + "?" + URLRequestParameter::parameterStringForParameters(oauth) + "&" +
                      signature.URLEncodedParameterString();
  // The header's boundary must match the one written into the form, which is why both come from
  // the same uuidText value.
  signedRequest.headers["Content-Type"] = "multipart/form-data; boundary=" + boundary;

  DropboxRequest& request = addRequest(std::move(signedRequest), info);
  request.setBodyFile(*form, true);
  request.setHandler([this](DropboxRequest& r) { finishedUpload(r); });
  request.setUploadProgressHandler([this](DropboxRequest& r) {
    if (delegate_) delegate_->uploadProgress(*this, r.uploadProgress(), r.userInfo().at(kDropboxUserInfoSourcePath));
  });
  launch(request);
}

void DropboxRestClient::finishedUpload(DropboxRequest& request) {
  const std::string source = request.userInfo().at(kDropboxUserInfoSourcePath);
  // The source claim is released before the delegate runs, so the same file may be uploaded again
  // from the callback.
  busyLocalPaths_.erase(source);
  std::optional<Error> error = request.error();
  // An answer that is missing or cannot be parsed still counts as success, with no description.
  std::optional<DropboxMetadata> answer;
  if (!error) {
    if (auto json = request.resultJSON()) answer = DropboxMetadata::fromAnswer(*json);
  }
  forget(request);
  if (!delegate_) return;
  if (error) {
    delegate_->uploadFileFailedWithError(*this, *error);
  } else {
    delegate_->uploadedFile(*this, source, answer);
  }
}

// --- File operations ----------------------------------------------------------------

void DropboxRestClient::moveFrom(const std::string& fromPath, const std::string& toPath) {
  Parameters parameters{{"root", root_}, {"from_path", fromPath}, {"to_path", toPath}};
  // The parameters double as user info, so the handler reads the paths back under the same keys,
  // "from_path" and "to_path".
  DropboxRequest& request = addRequest(requestWithProtocol(kHttps, configuration_.apiHost, "/fileops/move", parameters, "POST"),
                                       {parameters.begin(), parameters.end()});
  request.setHandler([this](DropboxRequest& r) {
    std::optional<Error> error = r.error();
    // The paths are copied before forget, so they survive the request's removal.
    const std::string from = r.userInfo().at("from_path"), to = r.userInfo().at("to_path");
    forget(r);
    if (!delegate_) return;
    if (error) {
      delegate_->movePathFailedWithError(*this, *error);
    } else {
      delegate_->movedPath(*this, from, to);
    }
  });
  launch(request);
}

void DropboxRestClient::deletePath(const std::string& path) {
  Parameters parameters{{"root", root_}, {"path", path}};
  DropboxRequest& request = addRequest(requestWithProtocol(kHttps, configuration_.apiHost, "/fileops/delete", parameters, "POST"),
                                       {parameters.begin(), parameters.end()});
  request.setHandler([this](DropboxRequest& r) {
    std::optional<Error> error = r.error();
    // The path is copied out before forget.
    const std::string deleted = r.userInfo().at("path");
    forget(r);
    if (!delegate_) return;
    if (error) {
      delegate_->deletePathFailedWithError(*this, *error);
    } else {
      delegate_->deletedPath(*this, deleted);
    }
  });
  launch(request);
}

void DropboxRestClient::createFolder(const std::string& path) {
  Parameters parameters{{"root", root_}, {"path", path}};
  DropboxRequest& request =
      addRequest(requestWithProtocol(kHttps, configuration_.apiHost, "/fileops/create_folder", parameters, "POST"),
                 {parameters.begin(), parameters.end()});
  request.setHandler([this](DropboxRequest& r) {
    std::optional<Error> error = r.error();
    std::optional<DropboxMetadata> metadata;
    if (!error) {
      if (auto json = r.resultJSON()) metadata = DropboxMetadata::fromAnswer(*json);
      // Unlike an upload, a folder creation without a parseable description is reported as a
      // failure.
      if (!metadata) {
        error = Error(kDropboxErrorDomain, kDropboxErrorMalformedAnswer, "The answer is not a description of a folder",
                      r.userInfo());
      }
    }
    forget(r);
    if (!delegate_) return;
    if (error) {
      delegate_->createFolderFailedWithError(*this, *error);
    } else {
      // metadata is always set here, because an empty one has already been turned into an error
      // above.
      delegate_->createdFolder(*this, *metadata);
    }
  });
  launch(request);
}

}  // namespace corvane

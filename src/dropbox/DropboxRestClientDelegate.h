#pragma once

#include <optional>
#include <string>

#include "dropbox/DropboxMetadata.h"
#include "platform/Error.h"

namespace corvane {

class DropboxRestClient;

// What a REST client reports, always on the main thread. Every callback is
// optional; the first argument is the client.
class DropboxRestClientDelegate {
 public:
  virtual ~DropboxRestClientDelegate() = default;

  virtual void restClientDidLogin(DropboxRestClient&) {}
  virtual void loginFailedWithError(DropboxRestClient&, const platform::Error&) {}

  virtual void restClientCreatedAccount(DropboxRestClient&) {}
  virtual void createAccountFailedWithError(DropboxRestClient&, const platform::Error&) {}

  virtual void loadedMetadata(DropboxRestClient&, const DropboxMetadata&) {}
  // The folder did not change since the listing whose hash was given.
  virtual void metadataUnchangedAtPath(DropboxRestClient&, const std::string& /*path*/) {}
  virtual void loadMetadataFailedWithError(DropboxRestClient&, const platform::Error&) {}

  // A download is reported through loadedFile() when the delegate implements
  // it, otherwise through loadedFileWithContentType().
  virtual bool implementsLoadedFile() const { return false; }
  virtual void loadedFile(DropboxRestClient&, const std::string& /*destinationPath*/) {}
  virtual void loadedFileWithContentType(DropboxRestClient&, const std::string& /*destinationPath*/,
                                         const std::string& /*contentType*/) {}
  virtual void loadFileFailedWithError(DropboxRestClient&, const platform::Error&) {}
  virtual void loadProgress(DropboxRestClient&, double /*progress*/, const std::string& /*destinationPath*/) {}

  // answer: the uploaded file's description when the service sent one (its
  // new revision), so that no second call is needed to learn it.
  virtual void uploadedFile(DropboxRestClient&, const std::string& /*sourcePath*/,
                            const std::optional<DropboxMetadata>& /*answer*/) {}
  virtual void uploadFileFailedWithError(DropboxRestClient&, const platform::Error&) {}
  virtual void uploadProgress(DropboxRestClient&, double /*progress*/, const std::string& /*sourcePath*/) {}

  virtual void movedPath(DropboxRestClient&, const std::string& /*from*/, const std::string& /*to*/) {}
  virtual void movePathFailedWithError(DropboxRestClient&, const platform::Error&) {}

  virtual void deletedPath(DropboxRestClient&, const std::string& /*path*/) {}
  virtual void deletePathFailedWithError(DropboxRestClient&, const platform::Error&) {}

  virtual void createdFolder(DropboxRestClient&, const DropboxMetadata&) {}
  virtual void createFolderFailedWithError(DropboxRestClient&, const platform::Error&) {}
};

}  // namespace corvane

/*
 * Picks the user-facing message for a failed Dropbox call: the HTTP layer's domain first, then the
 * service's explanation, then the fallback.
 */
#include "dropbox/DropboxFailureMessage.h"

#include "dropbox/DropboxRequest.h"
#include "http/HttpErrors.h"

namespace corvane {

std::string dropboxFailureMessage(const platform::Error& error, const std::string& fallback) {
  if (error.domain() == kHttpRequestErrorDomain) return kDropboxConnectionErrorMessage;
  if (auto message = DropboxRequest::serviceMessage(error)) return *message;
  return fallback;
}

}  // namespace corvane

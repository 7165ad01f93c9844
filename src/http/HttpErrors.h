/*
 * Declares the HTTP client's error domain, its numeric codes and its fixed message texts.
 * makeHttpError wraps a code and a description as a platform Error, and formatHttpText fills the
 * printf-style texts. Callers pair a code with a text, as DownloadFile pairs kFileManagementError
 * with kFailedToMoveFormat or kDecompressionFormat.
 */
#pragma once

#include <string>

#include "platform/Error.h"

namespace corvane {

// The error domain of the HTTP client and its codes.
inline constexpr const char* kHttpRequestErrorDomain = "HttpRequestErrorDomain";

// Each code is given an explicit value, so callers can compare against the number itself.
enum HttpErrorCode : int {
  kConnectionFailureErrorType = 1,
  kRequestTimedOutErrorType = 2,
  kAuthenticationErrorType = 3,
  kRequestCancelledErrorType = 4,
  kUnableToCreateRequestErrorType = 5,
  kInternalErrorWhileBuildingRequestType = 6,
  kInternalErrorWhileApplyingCredentialsType = 7,
  // Download code reports every open, write, close, decompression and move failure under this one
  // code.
  kFileManagementError = 8,
  kTooMuchRedirectionErrorType = 9,
};

// Descriptions, fixed texts of the client.
inline constexpr const char* kConnectionFailureDescription = "A connection failure occurred";
inline constexpr const char* kSslProblemFormat = "%s: SSL problem (possibily a bad/expired/self-signed certificate)";
inline constexpr const char* kTimedOutDescription = "The request timed out";
inline constexpr const char* kAuthenticationNeededDescription = "Authentication needed";
inline constexpr const char* kCancelledDescription = "The request was cancelled";
inline constexpr const char* kBadUrlDescription = "Unable to create request (bad url?)";
inline constexpr const char* kUnableToCreateStreamDescription = "Unable to create read stream";
inline constexpr const char* kProxyInformationDescription = "Unable to obtain information on proxy servers needed for request";
inline constexpr const char* kUnableToStartDescription = "Unable to start HTTP connection";
inline constexpr const char* kApplyCredentialsDescription = "Failed to apply credentials to request";
inline constexpr const char* kAuthenticationObjectDescription = "Failed to get authentication object from response headers";
inline constexpr const char* kApplyProxyCredentialsDescription = "Failed to apply proxy credentials to request";
// Download code uses this text for any file failure, not only reading attributes: open, write and
// close failures share it.
inline constexpr const char* kFileAttributesFormat = "Failed to get attributes for file at path '%s'";
inline constexpr const char* kUnableToRemoveFormat = "Unable to remove file at path '%s'";
inline constexpr const char* kFailedToMoveFormat = "Failed to move file from '%s' to '%s'";
inline constexpr const char* kFailedToDeleteFormat = "Failed to delete file at path '%s'";
// The %hi needs a short, so callers cast the int status first, as DownloadFile::finish does.
inline constexpr const char* kDecompressionFormat = "Decompression of %s failed with code %hi";
inline constexpr const char* kTooManyRedirectsDescription = "The request failed because it redirected too many times";
inline constexpr const char* kNoFileFormat = "No file exists at %s";

// The user-info key that holds the description, as the platform names it.
inline constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

platform::Error makeHttpError(int code, const std::string& description);

// printf-style formatting of the texts above.
std::string formatHttpText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corvane

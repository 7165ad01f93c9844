#pragma once

#include <string>

namespace corvane {

// The failure vocabulary of the database core: names and reasons of the
// NamedExceptions that readers and writers raise.
namespace failure {
inline constexpr const char* kUnsupported = "Unsupported";
inline constexpr const char* kUnsupportedVersion = "UnsupportedVersion";
inline constexpr const char* kUnsupportedAlgorithm = "UnsupportedAlgorithm";
inline constexpr const char* kDecryptError = "DecryptError";
inline constexpr const char* kEncryptError = "EncryptError";
inline constexpr const char* kParseError = "ParseError";
inline constexpr const char* kParseGroup = "ParseGroup";
inline constexpr const char* kParseEntry = "ParseEntry";
inline constexpr const char* kInvalidData = "InvalidData";
inline constexpr const char* kInvalidTree = "InvalidTree";
inline constexpr const char* kUnsupportedMethod = "UnsupportedMethod";
inline constexpr const char* kIOError = "IOError";
inline constexpr const char* kWriteFile = "WriteFile";
inline constexpr const char* kDownloadError = "DownloadError";
inline constexpr const char* kRemoteAuthenticationError = "RemoteAuthenticationError";
}  // namespace failure

// The message the password prompt shows for a failure:
// "Master password is not correct" for "DecryptError", "File is not supported
// (error code:REASON)" for names beginning with "Unsupported", otherwise
// "Master password might not be correct (error code:REASON)".
std::string messageForFailure(const std::string& name, const std::string& reason);

}  // namespace corvane

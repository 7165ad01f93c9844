#pragma once

#include "core/KdbFailures.h"

namespace corvane {

// The failures the file manager raises (KdbFailure: a code and a fixed reason).
namespace files {
inline constexpr FailureCode kInvalidName = FailureCode::InvalidName;
inline constexpr FailureCode kIOError = FailureCode::IOError;
inline constexpr FailureCode kDownloadError = FailureCode::DownloadError;
inline constexpr FailureCode kRemoteAuthenticationError = FailureCode::RemoteAuthenticationError;
inline constexpr FailureCode kSaveVerification = FailureCode::SaveVerification;
inline constexpr FailureCode kUnsupported = FailureCode::Unsupported;

// Reasons.
inline constexpr const char* kFileExists = "FileExists";
inline constexpr const char* kWriteFile = "WriteFile";
inline constexpr const char* kMoveFile = "MoveFile";
inline constexpr const char* kReadFile = "ReadFile";
inline constexpr const char* kInvalidURL = "InvalidURL";
inline constexpr const char* kTreeDiffers = "TreeDiffers";
inline constexpr const char* kUnreadable = "Unreadable";
}  // namespace files

[[noreturn]] inline void raiseFailure(FailureCode code, const char* reason) { throw KdbFailure(code, reason); }
// For the two failures whose reason is their name.
[[noreturn]] inline void raiseFailure(FailureCode code) { throw KdbFailure(code, failureName(code)); }

}  // namespace corvane

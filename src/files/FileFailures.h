#pragma once

#include "platform/NamedException.h"

namespace corvane {

// The failures the file manager raises. Reasons are fixed short texts.
namespace files {
inline constexpr const char* kInvalidName = "InvalidName";
inline constexpr const char* kIOError = "IOError";
inline constexpr const char* kDownloadError = "DownloadError";
inline constexpr const char* kRemoteAuthenticationError = "RemoteAuthenticationError";
inline constexpr const char* kSaveVerification = "SaveVerification";
inline constexpr const char* kUnsupported = "Unsupported";

// Reasons.
inline constexpr const char* kFileExists = "FileExists";
inline constexpr const char* kWriteFile = "WriteFile";
inline constexpr const char* kMoveFile = "MoveFile";
inline constexpr const char* kReadFile = "ReadFile";
inline constexpr const char* kInvalidURL = "InvalidURL";
inline constexpr const char* kTreeDiffers = "TreeDiffers";
}  // namespace files

[[noreturn]] inline void raiseFailure(const char* name, const char* reason) { throw NamedException(name, reason); }

}  // namespace corvane

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/NamedException.h"

namespace corvane {

// The failures of the database core and the file manager. One code per
// failure name; callers switch on the code, the name text is for display and
// for files that record an expected failure.
enum class FailureCode {
  Unsupported,
  DecryptError,
  EncryptError,
  ParseError,
  InvalidData,
  InvalidHeader,
  InvalidKeyFile,
  UnsupportedMethod,
  IOError,
  DownloadError,
  RemoteAuthenticationError,
  InvalidName,       // file manager: a name that cannot become a file name
  SaveVerification,  // file manager: the file read back differs from the tree meant to be written
  IOException,       // a stream of the KDBX writer failed
  AppError,          // a library the reader relies on could not be set up
};

// The name text of a code, from the one table in KdbFailures.cpp.
const char* failureName(FailureCode code);
// The code whose name text this is; nullopt for a text that names no failure.
std::optional<FailureCode> failureCodeNamed(std::string_view name);

// A failure the core or the file manager raises: a code, its name text and a
// fixed short reason ("UnsupportedVersion", "WriteFile", ...).
class KdbFailure : public NamedException {
 public:
  KdbFailure(FailureCode code, std::string reason) : NamedException(failureName(code), std::move(reason)), code_(code) {}
  FailureCode code() const noexcept { return code_; }

 private:
  FailureCode code_;
};

// The message the password prompt shows for a failure: "Master password is
// not correct" for a wrong key, "File is not supported (error code:REASON)"
// for a file this system does not read, otherwise "Master password might not
// be correct (error code:REASON)".
std::string messageForFailure(const KdbFailure& failure);

// The reasons of the core's failures.
namespace failure {
inline constexpr const char* kUnsupportedVersion = "UnsupportedVersion";
inline constexpr const char* kUnsupportedAlgorithm = "UnsupportedAlgorithm";
inline constexpr const char* kDecryptError = "DecryptError";
inline constexpr const char* kEncryptError = "EncryptError";
inline constexpr const char* kParseGroup = "ParseGroup";
inline constexpr const char* kParseEntry = "ParseEntry";
inline constexpr const char* kInvalidTree = "InvalidTree";
inline constexpr const char* kUnsupportedMethod = "UnsupportedMethod";
inline constexpr const char* kWriteFile = "WriteFile";
inline constexpr const char* kTooManyRounds = "TooManyRounds";

// KDBX
inline constexpr const char* kInvalidCipherId = "InvalidCipherId";
inline constexpr const char* kInvalidCompression = "InvalidCompression";
inline constexpr const char* kInvalidMasterSeed = "InvalidMasterSeed";
inline constexpr const char* kInvalidTransformSeed = "InvalidTransformSeed";
inline constexpr const char* kInvalidEncryptionIV = "InvalidEncryptionIV";
inline constexpr const char* kInvalidProtectedStreamKey = "InvalidProtectedStreamKey";
inline constexpr const char* kInvalidCSRAlgorithm = "InvalidCSRAlgorithm";
inline constexpr const char* kInvalidField = "InvalidField";
inline constexpr const char* kUnsupportedCipher = "UnsupportedCipher";
inline constexpr const char* kUnsupportedRandomStreamID = "UnsupportedRandomStreamID";
inline constexpr const char* kInvalidBlockIndex = "InvalidBlockIndex";
inline constexpr const char* kInvalidBlockHashSize = "InvalidBlockHashSize";
inline constexpr const char* kInvalidBlock = "InvalidBlock";
inline constexpr const char* kInvalidBlockHash = "InvalidBlockHash";
inline constexpr const char* kInflateInitFailure = "InflateInitFailure";
inline constexpr const char* kUnzipError = "UnzipError";
inline constexpr const char* kFailedToParseDatabase = "Failed to parse database";
inline constexpr const char* kFailedToInitializeZlib = "Failed to initialize zlib";
inline constexpr const char* kFailedToDeflate = "Failed to deflate";
inline constexpr const char* kFailedToFlushStream = "Failed to flush stream";
inline constexpr const char* kFailedToWrite = "Failed to write";
inline constexpr const char* kFailedToEncrypt = "Failed to encrypt";
inline constexpr const char* kFailedToWriteFile = "Failed to write file";

// KDBX 4 and key files
inline constexpr const char* kKeyFileHashMismatch = "KeyFileHashMismatch";
inline constexpr const char* kInvalidKeyFileData = "InvalidKeyFileData";
inline constexpr const char* kTruncatedHeader = "TruncatedHeader";
inline constexpr const char* kInvalidHeaderHash = "InvalidHeaderHash";
inline constexpr const char* kUnsupportedKdf = "UnsupportedKdf";
inline constexpr const char* kUnsupportedKdfParameters = "UnsupportedKdfParameters";
inline constexpr const char* kInvalidKdfParameters = "InvalidKdfParameters";
inline constexpr const char* kInvalidPublicCustomData = "InvalidPublicCustomData";
inline constexpr const char* kInvalidInnerHeader = "InvalidInnerHeader";
}  // namespace failure

}  // namespace corvane

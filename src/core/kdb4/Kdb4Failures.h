/*
 * String constants the KDBX code uses to name failures. Most are short identifiers such as
 * InvalidHeader or UnzipError, and the rest are reason sentences such as "Failed to deflate". Each
 * is an inline constexpr, so every file that includes this header shares one definition without
 * breaking the one-definition rule.
 */
#pragma once

namespace corvane::kdb4failure {

// Names and reasons the KDBX reader and writer add to the core's vocabulary.
inline constexpr const char* kInvalidHeader = "InvalidHeader";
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
// These name faults in the block stream: its index, the size of a block's hash, the block itself,
// or the hash not matching.
inline constexpr const char* kInvalidBlockIndex = "InvalidBlockIndex";
inline constexpr const char* kInvalidBlockHashSize = "InvalidBlockHashSize";
inline constexpr const char* kInvalidBlock = "InvalidBlock";
inline constexpr const char* kInvalidBlockHash = "InvalidBlockHash";
inline constexpr const char* kAppError = "AppError";
inline constexpr const char* kInflateInitFailure = "InflateInitFailure";
inline constexpr const char* kUnzipError = "UnzipError";
// Unlike the names above, this value and the last six are readable sentences rather than
// identifiers.
inline constexpr const char* kFailedToParseDatabase = "Failed to parse database";

// The names from here on concern output: writing, compressing, flushing and encrypting.
inline constexpr const char* kIOException = "IOException";
inline constexpr const char* kFailedToInitializeZlib = "Failed to initialize zlib";
inline constexpr const char* kFailedToDeflate = "Failed to deflate";
inline constexpr const char* kFailedToFlushStream = "Failed to flush stream";
inline constexpr const char* kFailedToWrite = "Failed to write";
inline constexpr const char* kFailedToEncrypt = "Failed to encrypt";
inline constexpr const char* kFailedToWriteFile = "Failed to write file";

}  // namespace corvane::kdb4failure

#pragma once

namespace corvane {

// The domain of the failures the Dropbox client reports; HTTP failures carry
// the HTTP status as their code.
inline constexpr char kDropboxErrorDomain[] = "DropboxErrorDomain";

// Local failures of the client.
enum DropboxErrorCode {
  // The request body could not be prepared (the source could not be read, or
  // the temporary form could not be written).
  kDropboxErrorPrepareBody = 1000,
  // The file to upload does not exist.
  kDropboxErrorSourceMissing = 1001,
  // A transfer to or from the same local file is still running.
  kDropboxErrorTransferRunning = 1002,
  // A downloaded file could not be put in place (short, unwritable, not moved).
  kDropboxErrorStoreDownload = 1003,
  // A successful answer whose body is not what the call returns.
  kDropboxErrorMalformedAnswer = 1004,
};

// Keys of the details an error carries.
inline constexpr char kDropboxUserInfoRoot[] = "root";
inline constexpr char kDropboxUserInfoPath[] = "path";
inline constexpr char kDropboxUserInfoDestinationPath[] = "destinationPath";
inline constexpr char kDropboxUserInfoSourcePath[] = "sourcePath";
inline constexpr char kDropboxUserInfoDropboxPath[] = "dropboxPath";
inline constexpr char kDropboxUserInfoError[] = "error";

}  // namespace corvane

/*
 * Maps failure codes to their name texts and back through one table indexed by code value, and
 * turns a failure into the prompt message. The static_assert keeps each row at the index of its
 * code, so lookup by code needs no search.
 */
#include "core/KdbFailures.h"

#include <iterator>

namespace corvane {
namespace {

struct Row {
  FailureCode code;
  const char* name;
};

// The one table of failure names, in the order of the codes.
constexpr Row kTable[] = {
    {FailureCode::Unsupported, "Unsupported"},
    {FailureCode::DecryptError, "DecryptError"},
    {FailureCode::EncryptError, "EncryptError"},
    {FailureCode::ParseError, "ParseError"},
    {FailureCode::InvalidData, "InvalidData"},
    {FailureCode::InvalidHeader, "InvalidHeader"},
    {FailureCode::InvalidKeyFile, "InvalidKeyFile"},
    {FailureCode::UnsupportedMethod, "UnsupportedMethod"},
    {FailureCode::IOError, "IOError"},
    {FailureCode::DownloadError, "DownloadError"},
    {FailureCode::RemoteAuthenticationError, "RemoteAuthenticationError"},
    {FailureCode::InvalidName, "InvalidName"},
    {FailureCode::SaveVerification, "SaveVerification"},
    {FailureCode::IOException, "IOException"},
    {FailureCode::AppError, "AppError"},
};

constexpr bool tableInCodeOrder() {
  for (size_t i = 0; i < std::size(kTable); ++i) {
    if (static_cast<size_t>(kTable[i].code) != i) return false;
  }
  return true;
}
static_assert(tableInCodeOrder(), "one row per code, in the order of the codes");

}  // namespace

const char* failureName(FailureCode code) {
  auto index = static_cast<size_t>(code);
  // A code past the table's end, such as one added to the enum without a row, yields "Unknown".
  // The static_assert checks only the rows that exist.
  return index < std::size(kTable) ? kTable[index].name : "Unknown";
}

std::optional<FailureCode> failureCodeNamed(std::string_view name) {
  for (const Row& row : kTable) {
    // Exact, case-sensitive match over every row; the first equal name wins.
    if (name == row.name) return row.code;
  }
  return std::nullopt;
}

std::string messageForFailure(const KdbFailure& failure) {
  switch (failure.code()) {
    case FailureCode::DecryptError:
      return "Master password is not correct";
    case FailureCode::Unsupported:
    case FailureCode::UnsupportedMethod:
      // E.g. code Unsupported with reason "UnsupportedVersion" gives "File is not supported (error
      // code:UnsupportedVersion)".
      return "File is not supported (error code:" + failure.reason() + ")";
    default:
      return "Master password might not be correct (error code:" + failure.reason() + ")";
  }
}

}  // namespace corvane

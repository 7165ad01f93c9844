/*
 * Percent-encodes text for OAuth after ICU brings it to Unicode normalisation form C.
 */
#include "dropbox/oauth/URIPercentEscapes.h"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>

#include <stdexcept>

#include "platform/PercentEncoding.h"

namespace corvane {

namespace {

std::string normalizedFormC(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation data is not available");
  const icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
  // Text that is already normalised is returned as it is, with no rebuild.
  if (nfc->isNormalizedUTF8(piece, status) && U_SUCCESS(status)) return std::string(text);
  // The check may have left a failure status, and ICU calls do nothing when handed one.
  status = U_ZERO_ERROR;
  std::string normalized;
  icu::StringByteSink<std::string> sink(&normalized);
  // E.g. "e" followed by U+0301 becomes U+00E9, which is later encoded as "%C3%A9".
  nfc->normalizeUTF8(0, piece, sink, nullptr, status);
  // If normalisation fails, the original text is encoded as given.
  return U_SUCCESS(status) ? normalized : std::string(text);
}

}  // namespace

std::string stringByAddingURIPercentEscapes(std::string_view text) {
  return platform::percentEncode(normalizedFormC(text));
}

}  // namespace corvane

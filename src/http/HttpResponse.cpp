/*
 * Derives readable forms of the stored body on demand: data() inflates rawBody only when
 * Content-Encoding mentions gzip, and text() converts data() from the response's charset to UTF-8.
 */
#include "http/HttpResponse.h"

#include "http/GzipCodec.h"
#include "platform/IconvConverter.h"

namespace corvane {

bool HttpResponse::isGzipEncoded() const {
  auto encoding = headers.get("Content-Encoding");
  // Case-insensitive substring match, so a value such as "x-gzip" counts as gzip too.
  return encoding && HttpHeaders::lowercase(*encoding).find("gzip") != std::string::npos;
}

std::vector<uint8_t> HttpResponse::data() const {
  if (!isGzipEncoded()) return rawBody;
  return GzipCodec::uncompressZippedData(rawBody).value_or(std::vector<uint8_t>{});
}

std::string HttpResponse::text() const {
  std::vector<uint8_t> bytes = data();
  platform::IconvConverter converter(encoding, "UTF-8");
  if (!converter.valid()) return std::string(bytes.begin(), bytes.end());
  return converter.convert(bytes, platform::IconvConverter::Invalid::kSkip).value_or(std::string());
}

}  // namespace corvane

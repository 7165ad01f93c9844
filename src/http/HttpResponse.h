#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/HttpCookie.h"
#include "http/HttpHeaders.h"
#include "platform/Error.h"

namespace corvane {

// What a request got back: built while the transfer runs, handed to the
// request's readers as one immutable value when the request finishes or
// fails (and when a delegate is asked for credentials).
struct HttpResponse {
  int32_t statusCode = 0;
  std::string statusMessage;
  HttpHeaders headers;
  std::vector<HttpCookie> cookies;
  std::string encoding;             // character set of the body text
  std::vector<uint8_t> rawBody;     // as received; empty for downloads into a file
  std::optional<platform::Error> error;

  bool isGzipEncoded() const;
  // The body, inflated when it came gzip-encoded (empty when it does not inflate).
  std::vector<uint8_t> data() const;
  // The body decoded from `encoding` to UTF-8; bytes that do not decode are left out.
  std::string text() const;
};

}  // namespace corvane

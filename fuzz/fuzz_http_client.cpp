// Feeds arbitrary bytes to what the HTTP client reads from servers: the
// authentication challenges (and the authorisation built from them), NTLM
// challenge messages, Set-Cookie fields and gzip bodies. Failures come back
// as empty results; a crash or an abort is a finding.
#include <cstdint>
#include <span>
#include <string>

#include "http/AuthenticationChallenge.h"
#include "http/GzipCodec.h"
#include "http/HttpAuthentication.h"
#include "http/HttpCookie.h"
#include "http/NtlmAuthentication.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)AuthenticationChallenge::parse({text});
  HttpHeaders headers;
  headers.add("WWW-Authenticate", text);
  if (auto auth = HttpAuthentication::createFromResponse(headers, HttpAuthentication::Side::Server)) {
    (void)auth->authorizationFor(HttpCredentials{"user", platform::SecretText("password"), std::string("DOMAIN")}, "GET", "/");
    auth->updateFromResponse(headers);
    (void)auth->validity();
  }
  (void)NtlmAuthentication::parseChallengeMessage(std::span<const uint8_t>(data, size));
  static const auto url = *Url::parse("http://www.example.org/dir/page");
  (void)HttpCookie::fromSetCookie(text, url);
  (void)GzipCodec::uncompressZippedData(std::span<const uint8_t>(data, size));
  return 0;
}

/*
 * Implements Digest's two steps for HttpAuthentication: takeChallenge reads a challenge's
 * parameters into member state and sets the validity, and makeAuthorization turns that state and
 * the credentials into an Authorization value, counting each use of the nonce.
 */
#include "http/DigestAuthentication.h"

#include <cstdio>

#include "platform/Digest.h"
#include "platform/Hex.h"
#include "platform/Random.h"

namespace corvane {

namespace {

bool listContains(const std::string& list, const std::string& item) {
  size_t start = 0;
  // Splits on commas, trims blanks and compares case-insensitively: "auth-int, auth" contains
  // "auth", "auth-int" alone does not; an empty list matches nothing.
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string element = list.substr(start, end - start);
    auto first = element.find_first_not_of(" \t");
    auto last = element.find_last_not_of(" \t");
    if (first != std::string::npos && HttpHeaders::equalsIgnoringCase(element.substr(first, last - first + 1), item)) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Quoted-string value with backslashes before quotes and backslashes.
std::string quote(const std::string& value) {
  std::string q = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace

bool DigestAuthentication::supportsAlgorithm(const std::string& algorithm) {
  for (const char* known : {"MD5", "MD5-sess", "SHA-256", "SHA-256-sess"}) {
    if (HttpHeaders::equalsIgnoringCase(algorithm, known)) return true;
  }
  return false;
}

std::string DigestAuthentication::hash(std::string_view text) const {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Algorithm names starting with sha-256 use SHA-256, every other name MD5; the digest is
  // returned as hex.
  if (HttpHeaders::lowercase(algorithm_).starts_with("sha-256")) {
    auto d = platform::Digest::sha256(bytes);
    return platform::toHex(d);
  }
  auto d = platform::Digest::md5(bytes);
  return platform::toHex(d);
}

void DigestAuthentication::takeChallenge(const AuthenticationChallenge& challenge, bool afterApplying) {
  auto nonce = challenge.param("nonce");
  auto algorithm = challenge.param("algorithm").value_or("MD5");
  if (!nonce || !supportsAlgorithm(algorithm)) {
    // Missing nonce or unknown algorithm: the sent credentials count as rejected if there were
    // any, else the challenge is one this scheme cannot answer.
    setValidity(afterApplying ? kBadPassword : kUnusableChallenge);
    return;
  }
  bool stale = HttpHeaders::equalsIgnoringCase(challenge.param("stale").value_or(""), "true");
  // A new nonce restarts the count, so the first request with it sends nc=00000001.
  if (*nonce != nonce_) nonceCount_ = 0;
  // An absent realm is hashed as empty text.
  realmText_ = challenge.param("realm").value_or("");
  setRealm(challenge.param("realm"));
  nonce_ = *nonce;
  opaque_ = challenge.param("opaque");
  algorithm_ = algorithm;
  qopAuth_ = listContains(challenge.param("qop").value_or(""), "auth");
  // A new challenge after credentials were sent rejects them, unless the
  // server only let the nonce go stale.
  setValidity(afterApplying && !stale ? kBadPassword : kValid);
}

std::optional<std::string> DigestAuthentication::makeAuthorization(const HttpCredentials& credentials,
                                                                   const std::string& method,
                                                                   const std::string& requestTarget) {
  std::string cnonce = fixedCnonce_;
  if (cnonce.empty()) cnonce = platform::toHex(platform::randomBytes(16));
  char nc[9];
  // The count rises before each use and prints as eight hex digits: 1 becomes 00000001.
  std::snprintf(nc, sizeof nc, "%08x", ++nonceCount_);
  platform::SecretText secret(credentials.username + ":" + realmText_ + ":");
  secret.append(credentials.password.view());
  std::string ha1 = hash(secret.view());
  // The -sess variants hash HA1 again with the server and client nonces.
  if (HttpHeaders::lowercase(algorithm_).ends_with("-sess")) ha1 = hash(ha1 + ":" + nonce_ + ":" + cnonce);
  std::string ha2 = hash(method + ":" + requestTarget);
  // With qop=auth the response covers the nonce count and client nonce; without it only the nonce
  // and HA2.
  std::string response = qopAuth_ ? hash(ha1 + ":" + nonce_ + ":" + nc + ":" + cnonce + ":auth:" + ha2)
                                  : hash(ha1 + ":" + nonce_ + ":" + ha2);
  // The algorithm token goes unquoted; the other values are quoted-strings.
  std::string value = "Digest username=" + quote(credentials.username) + ", realm=" + quote(realmText_) +
                      ", nonce=" + quote(nonce_) + ", uri=" + quote(requestTarget) + ", algorithm=" + algorithm_ +
                      ", response=" + quote(response);
  if (qopAuth_) value += ", qop=auth, nc=" + std::string(nc) + ", cnonce=" + quote(cnonce);
  if (opaque_) value += ", opaque=" + quote(*opaque_);
  return value;
}

}  // namespace corvane

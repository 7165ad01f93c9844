/*
 * Chooses and drives an authentication scheme for challenged requests. createFromResponse parses
 * the WWW- or Proxy-Authenticate fields and picks Digest (with a nonce and a supported algorithm),
 * then NTLM, then Basic; the new object takes that challenge. updateFromResponse feeds the object
 * the next challenge of its own scheme. authorizationFor builds the header value and records that
 * credentials were applied, which is how a later challenge turns into kBadPassword. Each of these
 * takes mutex_, because one object may be shared between requests.
 */
#include "http/HttpAuthentication.h"

#include "platform/Base64.h"
#include "http/DigestAuthentication.h"
#include "http/NtlmAuthentication.h"

namespace corvane {

namespace {

const AuthenticationChallenge* findScheme(const std::vector<AuthenticationChallenge>& challenges,
                                          const std::string& scheme) {
  for (const auto& c : challenges) {
    // Scheme names are compared without case, and the first matching challenge wins when a
    // response repeats a scheme.
    if (HttpHeaders::equalsIgnoringCase(c.scheme, scheme)) return &c;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<HttpAuthentication> HttpAuthentication::createFromResponse(const HttpHeaders& responseHeaders,
                                                                           Side side) {
  auto challenges = AuthenticationChallenge::parse(responseHeaders.getAll(challengeFieldName(side)));
  std::shared_ptr<HttpAuthentication> authentication;
  const AuthenticationChallenge* chosen = nullptr;
  for (const auto& c : challenges) {
    if (HttpHeaders::equalsIgnoringCase(c.scheme, kDigest) && c.param("nonce") &&
        DigestAuthentication::supportsAlgorithm(c.param("algorithm").value_or("MD5"))) {
      chosen = &c;
      authentication = std::make_shared<DigestAuthentication>(side);
      break;
    }
  }
  if (!chosen && (chosen = findScheme(challenges, kNtlm))) authentication = std::make_shared<NtlmAuthentication>(side);
  if (!chosen && (chosen = findScheme(challenges, kBasic))) authentication = std::make_shared<BasicAuthentication>(side);
  if (!chosen) return nullptr;
  // The lock is taken even though the object is not yet shared, because takeChallenge is called
  // with the lock held.
  std::lock_guard lock(authentication->mutex_);
  authentication->takeChallenge(*chosen, false);
  // A chosen challenge the object cannot use gives nothing rather than an invalid object; passing
  // false means a first challenge is never read as a bad password.
  if (authentication->validity_ != kValid) return nullptr;
  return authentication;
}

std::optional<std::string> HttpAuthentication::realm() const {
  std::lock_guard lock(mutex_);
  return realm_;
}

int HttpAuthentication::validity() const {
  std::lock_guard lock(mutex_);
  return validity_;
}

void HttpAuthentication::updateFromResponse(const HttpHeaders& responseHeaders) {
  auto challenges = AuthenticationChallenge::parse(responseHeaders.getAll(challengeFieldName(side_)));
  std::lock_guard lock(mutex_);
  const AuthenticationChallenge* challenge = findScheme(challenges, scheme());
  if (challenge == nullptr) {
    // If the scheme's challenge is missing after credentials were sent, the password counts as
    // rejected; if none were sent yet, the challenge counts as unusable.
    validity_ = applied_ ? kBadPassword : kUnusableChallenge;
    return;
  }
  takeChallenge(*challenge, applied_);
}

std::optional<std::string> HttpAuthentication::authorizationFor(const HttpCredentials& credentials,
                                                                 const std::string& method,
                                                                 const std::string& requestTarget) {
  std::lock_guard lock(mutex_);
  auto value = makeAuthorization(credentials, method, requestTarget);
  // applied_ is set only when a header was actually produced, so a later challenge can mark
  // credentials bad only once they were sent.
  if (value) applied_ = true;
  return value;
}

std::string BasicAuthentication::headerValue(const std::string& username, std::string_view password) {
  // "user:password" is assembled in SecretText before encoding: user "a" with password "b" gives
  // "Basic YTpi".
  platform::SecretText pair(username);
  pair.append(":");
  pair.append(password);
  auto encoded = Base64::encode(pair.bytes());
  return "Basic " + std::string(encoded.begin(), encoded.end());
}

void BasicAuthentication::takeChallenge(const AuthenticationChallenge& challenge, bool afterApplying) {
  setRealm(challenge.param("realm"));
  // A server asks again only when it refused what it was sent.
  setValidity(afterApplying ? kBadPassword : kValid);
}

std::optional<std::string> BasicAuthentication::makeAuthorization(const HttpCredentials& credentials,
                                                                  const std::string&, const std::string&) {
  // Basic ignores the method and the request target, so the header is the same for every request.
  return headerValue(credentials.username, credentials.password.view());
}

}  // namespace corvane

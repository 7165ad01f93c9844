/*
 * Looks up OAuth credentials by name in a string map and derives the signing inputs from them.
 * Values that depend on a token prefer the access token and fall back to the request token. The
 * token setters all go through setCredential, which either stores or erases an entry.
 */
#include "dropbox/oauth/OAuthCredentialStore.h"

#include <cmath>

#include "platform/UUID.h"
#include "dropbox/oauth/URIPercentEscapes.h"
#include "platform/Date.h"

namespace corvane {

// The map's default comparator needs a std::string key, so the name is copied before the lookup.
std::optional<std::string> OAuthCredentialStore::credentialNamed(std::string_view name) const {
  const auto entry = store_.find(std::string(name));
  if (entry == store_.end()) return std::nullopt;
  return entry->second;
}

// Moves the string out of the caller's optional. A present empty string is kept as an entry, not
// erased.
void OAuthCredentialStore::setCredential(const char* name, std::optional<std::string>& value) {
  if (value) {
    store_[name] = std::move(*value);
  } else {
    // Credentials live only in this store (the Dropbox session keeps its
    // tokens in the user defaults), so forgetting the entry forgets them.
    store_.erase(name);
  }
}

// The consumer key and secret, username, password and signature method are kept.
void OAuthCredentialStore::discardOAuthCredentials() {
  setRequestToken(std::nullopt);
  setRequestTokenSecret(std::nullopt);
  setAccessToken(std::nullopt);
  setAccessTokenSecret(std::nullopt);
  setSessionHandle(std::nullopt);
}

std::string OAuthCredentialStore::tokenSecret() const {
  // An access token with no stored secret gives "", not the request-token secret.
  if (accessToken()) return accessTokenSecret().value_or("");
  if (requestToken()) return requestTokenSecret().value_or("");
  return "";
}

std::string OAuthCredentialStore::signingKey() const {
  // E.g. consumer secret "a b" with no token gives "a%20b&".
  return stringByAddingURIPercentEscapes(consumerSecret().value_or("")) + "&" +
         stringByAddingURIPercentEscapes(tokenSecret());
}

std::string OAuthCredentialStore::timestamp() {
  // floor drops the fraction, so 12.9 seconds gives "12".
  return std::to_string(static_cast<int64_t>(std::floor(platform::Date::now().timeIntervalSince1970())));
}

std::vector<URLRequestParameter> OAuthCredentialStore::oauthParameters() const {
  std::vector<URLRequestParameter> parameters;
  // An absent consumer key or signature method still adds its parameter, with no value, which
  // encodes as "name=".
  parameters.emplace_back(kOAuthConsumerKeyParameter, consumerKey());
  if (std::optional<std::string> token = accessToken() ? accessToken() : requestToken()) {
    parameters.emplace_back(kOAuthTokenParameter, std::move(token));
  }
  parameters.emplace_back(kOAuthSignatureMethodParameter, signatureMethod());
  parameters.emplace_back(kOAuthTimestampParameter, timestamp());
  parameters.emplace_back(kOAuthNonceParameter, UUID().description());
  parameters.emplace_back(kOAuthVersionParameterName,
                          credentialNamed(kOAuthVersionParameter).value_or(kOAuthDefaultVersion));
  return parameters;
}

}  // namespace corvane

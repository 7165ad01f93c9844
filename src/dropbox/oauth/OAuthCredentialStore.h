#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dropbox/oauth/URLRequestParameter.h"

namespace corvane {

// The names credentials are kept under.
inline constexpr char kOAuthCredentialConsumerKey[] = "kOAuthCredentialConsumerKey";
inline constexpr char kOAuthCredentialConsumerSecret[] = "kOAuthCredentialConsumerSecret";
inline constexpr char kOAuthCredentialUsername[] = "kOAuthCredentialUsername";
inline constexpr char kOAuthCredentialPassword[] = "kOAuthCredentialPassword";
inline constexpr char kOAuthCredentialRequestToken[] = "kOAuthCredentialRequestToken";
inline constexpr char kOAuthCredentialRequestTokenSecret[] = "kOAuthCredentialRequestTokenSecret";
inline constexpr char kOAuthCredentialAccessToken[] = "kOAuthCredentialAccessToken";
inline constexpr char kOAuthCredentialAccessTokenSecret[] = "kOAuthCredentialAccessTokenSecret";
inline constexpr char kOAuthCredentialSessionHandle[] = "kOAuthCredentialSessionHandle";
inline constexpr char kOAuthSignatureMethod[] = "kOAuthSignatureMethod";
// When present, replaces the default "oauth_version" value.
inline constexpr char kOAuthVersionParameter[] = "versionParameter";

// The OAuth protocol parameters every signed request carries.
inline constexpr char kOAuthConsumerKeyParameter[] = "oauth_consumer_key";
inline constexpr char kOAuthTokenParameter[] = "oauth_token";
inline constexpr char kOAuthSignatureMethodParameter[] = "oauth_signature_method";
inline constexpr char kOAuthTimestampParameter[] = "oauth_timestamp";
inline constexpr char kOAuthNonceParameter[] = "oauth_nonce";
inline constexpr char kOAuthVersionParameterName[] = "oauth_version";
inline constexpr char kOAuthDefaultVersion[] = "1.0";

// Consumer and token credentials by name, and what signing needs from them:
// the protocol parameters and the signing key.
class OAuthCredentialStore {
 public:
  using Credentials = std::map<std::string, std::string>;

  explicit OAuthCredentialStore(Credentials credentials) : store_(std::move(credentials)) {}

  std::optional<std::string> credentialNamed(std::string_view name) const;
  std::optional<std::string> consumerKey() const { return credentialNamed(kOAuthCredentialConsumerKey); }
  std::optional<std::string> consumerSecret() const { return credentialNamed(kOAuthCredentialConsumerSecret); }
  std::optional<std::string> username() const { return credentialNamed(kOAuthCredentialUsername); }
  std::optional<std::string> password() const { return credentialNamed(kOAuthCredentialPassword); }
  std::optional<std::string> requestToken() const { return credentialNamed(kOAuthCredentialRequestToken); }
  std::optional<std::string> requestTokenSecret() const { return credentialNamed(kOAuthCredentialRequestTokenSecret); }
  std::optional<std::string> accessToken() const { return credentialNamed(kOAuthCredentialAccessToken); }
  std::optional<std::string> accessTokenSecret() const { return credentialNamed(kOAuthCredentialAccessTokenSecret); }
  std::optional<std::string> sessionHandle() const { return credentialNamed(kOAuthCredentialSessionHandle); }
  std::optional<std::string> signatureMethod() const { return credentialNamed(kOAuthSignatureMethod); }

  // A present value is stored; an absent one removes the credential.
  void setRequestToken(std::optional<std::string> value) { setCredential(kOAuthCredentialRequestToken, value); }
  void setRequestTokenSecret(std::optional<std::string> value) {
    setCredential(kOAuthCredentialRequestTokenSecret, value);
  }
  void setAccessToken(std::optional<std::string> value) { setCredential(kOAuthCredentialAccessToken, value); }
  void setAccessTokenSecret(std::optional<std::string> value) {
    setCredential(kOAuthCredentialAccessTokenSecret, value);
  }
  void setSessionHandle(std::optional<std::string> value) { setCredential(kOAuthCredentialSessionHandle, value); }
  void setSignatureMethod(std::optional<std::string> value) { setCredential(kOAuthSignatureMethod, value); }

  // Forgets both tokens, their secrets and the session handle.
  void discardOAuthCredentials();

  // The access-token secret while there is an access token, else the
  // request-token secret while there is a request token, else "".
  std::string tokenSecret() const;
  // Encoded consumer secret, "&", encoded token secret.
  std::string signingKey() const;
  // Whole seconds since 1970-01-01 UTC, in decimal.
  static std::string timestamp();
  // consumer key, token (access token, else request token, else left out),
  // signature method, a fresh timestamp, a fresh nonce (a new UUID) and the
  // version, in that order.
  std::vector<URLRequestParameter> oauthParameters() const;

 private:
  void setCredential(const char* name, std::optional<std::string>& value);

  Credentials store_;
};

}  // namespace corvane

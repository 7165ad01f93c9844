/*
 * Checks OAuthCredentialStore: which token and secret go into the oauth_token parameter and the
 * signing key, the order and form of the generated OAuth parameters, and the removal of
 * credentials. The store starts from a credentials map holding the consumer key, secret and
 * signature method; setters add entries, and given nullopt they remove them.
 */
#include "dropbox/oauth/OAuthCredentialStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

namespace corvane {
namespace {

// The consumer secret contains an ampersand, so the tests can see it percent-encoded as %26 in the
// signing key.
OAuthCredentialStore::Credentials consumer() {
  return {{kOAuthCredentialConsumerKey, "key"},
          {kOAuthCredentialConsumerSecret, "se&cret"},
          {kOAuthSignatureMethod, "HMAC-SHA1"}};
}

// Gives the first parameter of that name's value, "" if it has no value, or "<absent>" when no
// parameter has the name, so a missing parameter differs from an empty one.
std::string valueOf(const std::vector<URLRequestParameter>& parameters, const std::string& name) {
  for (const URLRequestParameter& parameter : parameters) {
    if (parameter._name() == name) return parameter._value().value_or("");
  }
  return "<absent>";
}

TEST(OAuthCredentialStore, TokenSelection) {
  struct Case {
    const char* requestToken;
    const char* requestSecret;
    const char* accessToken;
    const char* accessSecret;
    const char* token;        // the oauth_token parameter
    const char* signingKey;
  } cases[] = {
      {"rt", "rs", "at", "as", "at", "se%26cret&as"},
      {"rt", "rs", nullptr, "as", "rt", "se%26cret&rs"},
      {nullptr, "rs", "at", nullptr, "at", "se%26cret&"},
      {nullptr, "rs", nullptr, "as", "<absent>", "se%26cret&"},
      {nullptr, nullptr, "at", "a s+", "at", "se%26cret&a%20s%2B"},
  };
  for (const Case& c : cases) {
    OAuthCredentialStore store(consumer());
    if (c.requestToken) store.setRequestToken(c.requestToken);
    if (c.requestSecret) store.setRequestTokenSecret(c.requestSecret);
    if (c.accessToken) store.setAccessToken(c.accessToken);
    if (c.accessSecret) store.setAccessTokenSecret(c.accessSecret);
    EXPECT_EQ(valueOf(store.oauthParameters(), "oauth_token"), c.token);
    EXPECT_EQ(store.signingKey(), c.signingKey);
  }
}

TEST(OAuthCredentialStore, ParametersInOrderWithFreshNonce) {
  OAuthCredentialStore store(consumer());
  store.setAccessToken("at");
  const auto before = std::chrono::system_clock::now();
  const std::vector<URLRequestParameter> first = store.oauthParameters();
  const std::vector<URLRequestParameter> second = store.oauthParameters();
  std::vector<std::string> names;
  for (const URLRequestParameter& parameter : first) names.push_back(parameter._name());
  EXPECT_EQ(names, (std::vector<std::string>{"oauth_consumer_key", "oauth_token", "oauth_signature_method",
                                             "oauth_timestamp", "oauth_nonce", "oauth_version"}));
  EXPECT_EQ(valueOf(first, "oauth_consumer_key"), "key");
  EXPECT_EQ(valueOf(first, "oauth_signature_method"), "HMAC-SHA1");
  EXPECT_EQ(valueOf(first, "oauth_version"), "1.0");

  const std::regex uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  EXPECT_TRUE(std::regex_match(valueOf(first, "oauth_nonce"), uuid)) << valueOf(first, "oauth_nonce");
  // Two calls give different nonces, and each is an uppercase UUID.
  EXPECT_NE(valueOf(first, "oauth_nonce"), valueOf(second, "oauth_nonce"));

  // The timestamp is whole seconds since the epoch, no earlier than the time taken before the call
  // and at most five seconds after it.
  const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count();
  const long long stamp = std::stoll(valueOf(first, "oauth_timestamp"));
  EXPECT_GE(stamp, seconds);
  EXPECT_LE(stamp, seconds + 5);
  EXPECT_EQ(valueOf(first, "oauth_timestamp"), std::to_string(stamp));  // plain decimal
}

TEST(OAuthCredentialStore, VersionParameterReplacesDefault) {
  OAuthCredentialStore::Credentials credentials = consumer();
  // A version entry in the credentials replaces the default "1.0".
  credentials[kOAuthVersionParameter] = "1.0a";
  EXPECT_EQ(valueOf(OAuthCredentialStore(credentials).oauthParameters(), "oauth_version"), "1.0a");
}

TEST(OAuthCredentialStore, AbsentValuesRemoveCredentials) {
  OAuthCredentialStore store(consumer());
  store.setAccessToken("at");
  store.setAccessTokenSecret("as");
  store.setRequestToken("rt");
  store.setSessionHandle("sh");
  // The literal name reaches the same entry that setAccessToken wrote.
  EXPECT_EQ(store.credentialNamed("kOAuthCredentialAccessToken"), "at");
  store.setAccessToken(std::nullopt);
  EXPECT_FALSE(store.accessToken().has_value());
  // With the access token gone the request token is chosen, and no request secret was set, so
  // tokenSecret() is empty.
  EXPECT_EQ(store.tokenSecret(), "");  // the request token has no secret

  // discardOAuthCredentials removes the five token and session entries but keeps the consumer key
  // and signature method, so the signing key falls back to the encoded consumer secret followed by
  // "&".
  store.discardOAuthCredentials();
  for (const char* name : {kOAuthCredentialRequestToken, kOAuthCredentialRequestTokenSecret,
                           kOAuthCredentialAccessToken, kOAuthCredentialAccessTokenSecret,
                           kOAuthCredentialSessionHandle}) {
    EXPECT_FALSE(store.credentialNamed(name).has_value()) << name;
  }
  EXPECT_EQ(store.consumerKey(), "key");
  EXPECT_EQ(store.signatureMethod(), "HMAC-SHA1");
  EXPECT_EQ(valueOf(store.oauthParameters(), "oauth_token"), "<absent>");
  EXPECT_EQ(store.signingKey(), "se%26cret&");
}

TEST(OAuthCredentialStore, MissingConsumerSecretEncodesEmpty) {
  // Without a consumer secret the key is just "&", and username and password are absent because
  // they were never given.
  OAuthCredentialStore store(OAuthCredentialStore::Credentials{{kOAuthCredentialConsumerKey, "key"}});
  EXPECT_EQ(store.signingKey(), "&");
  EXPECT_FALSE(store.username().has_value());
  EXPECT_FALSE(store.password().has_value());
}

}  // namespace
}  // namespace corvane

// Every signed request is handed to an independent OAuth 1.0 implementation
// (Debian's python3-oauthlib, acting as the service provider) that must
// accept it.
#include <gtest/gtest.h>

#include <string>

#include "PythonPeer.h"
#include "dropbox/oauth/OAuthCredentialStore.h"
#include "dropbox/oauth/OAuthURLRequest.h"

namespace corvane {
namespace {

// The verifier's path is built from the source-directory macro, so the script is found wherever
// the build runs. verify passes it to the system Python as the first argument.
constexpr char kVerifier[] = CORVANE_SOURCE_DIR "/tests/dropbox/oauth/verify_oauth1.py";
constexpr char kConsumerKey[] = "k3y0f15charsabc";
// Secrets with characters that must be encoded in the signing key.
constexpr char kConsumerSecret[] = "s3cr3t&15/chars";
constexpr char kTokenSecret[] = "t0ken s\xC3\xA9" "cret+";
// oauthlib decodes oauth_ parameters from a query or body twice, so for
// PLAINTEXT (where the signature is the signing key itself) it can only
// agree on secrets that encoding leaves unchanged.
constexpr char kPlainConsumerSecret[] = "s3cr3t-15.chars";
constexpr char kPlainTokenSecret[] = "t0ken_s3cret~";

// The signed request plus the secrets the verifier needs to check it again. token and tokenSecret
// stay empty when the request is signed without a token.
struct Signed {
  URLRequest request;
  std::string consumerSecret;
  std::string token;
  std::string tokenSecret;
};

// PLAINTEXT-safe secrets are picked only when signatureMethod is exactly "PLAINTEXT". The
// parameters are the store's oauth_ ones, then callParameters, then extra. extra can repeat a
// name, which a std::map cannot.
Signed sign(const char* url, const char* method, const char* signatureMethod,
            const std::map<std::string, std::string>& callParameters, bool withToken,
            std::vector<URLRequestParameter> extra = {}) {
  const bool plaintext = std::string(signatureMethod) == "PLAINTEXT";
  Signed result;
  result.consumerSecret = plaintext ? kPlainConsumerSecret : kConsumerSecret;
  OAuthCredentialStore store({{kOAuthCredentialConsumerKey, kConsumerKey},
                              {kOAuthCredentialConsumerSecret, result.consumerSecret},
                              {kOAuthSignatureMethod, signatureMethod}});
  // Without a token the store gets no access token. The Signed fields stay empty, and verify hands
  // the verifier empty strings for them.
  if (withToken) {
    result.token = "t0ken";
    result.tokenSecret = plaintext ? kPlainTokenSecret : kTokenSecret;
    store.setAccessToken(result.token);
    store.setAccessTokenSecret(result.tokenSecret);
  }
  std::vector<URLRequestParameter> parameters = store.oauthParameters();
  for (URLRequestParameter& parameter : URLRequestParameter::parametersFromDictionary(callParameters)) {
    parameters.push_back(std::move(parameter));
  }
  for (URLRequestParameter& parameter : extra) parameters.push_back(std::move(parameter));
  OAuthURLRequest request(url, std::move(parameters));
  request.setHTTPMethod(method);
  // The signing key comes from the store, so the signer and the verifier use the same secrets.
  // Only the returned URLRequest is kept.
  result.request = request.urlRequestSignedWithSecret(store.signingKey(), signatureMethod);
  return result;
}

// Each value is passed as its own argument. The body is passed as text, and Content-Type as an
// empty string when there is none, as for GET. The exit code is -1 if Python cannot start or runs
// past its time limit.
test::PythonResult verify(const Signed& s) {
  const URLRequest& r = s.request;
  const auto contentType = r.headers.find("Content-Type");
  return test::runSystemPython({kVerifier, r.HTTPMethod, r.URL, std::string(r.HTTPBody.begin(), r.HTTPBody.end()),
                                contentType == r.headers.end() ? "" : contentType->second, kConsumerKey,
                                s.consumerSecret, s.token, s.tokenSecret});
}

TEST(OAuthInterop, ServiceProviderAcceptsSignedRequests) {
  struct Case {
    const char* what;
    const char* url;
    const char* method;
    const char* signatureMethod;
    std::map<std::string, std::string> parameters;
    bool withToken;
    std::vector<URLRequestParameter> extra;
  } cases[] = {
      {"GET with query parameters", "https://api.example.test/0/metadata/dropbox/Caf%C3%A9%20%26%20co", "GET",
       "HMAC-SHA1", {{"hash", "a/b.c=d&e+f g~h*"}, {"list", "e\xCC\x81t\xC3\xA9 \xF0\x9F\x98\x80"}}, true, {}},
      {"POST with a form body", "http://api.example.test/0/fileops/move", "POST", "HMAC-SHA1",
       {{"root", "dropbox"}, {"from_path", "/a b/c&d.kdb"}, {"to_path", "/\xC3\xBC/x=y+z;[1]"}}, true, {}},
      {"GET without token (log in)", "https://api.example.test/0/token", "GET", "HMAC-SHA1",
       {{"email", "someone+tag@example.test"}, {"password", "p@ss w&rd=%"}}, false, {}},
      {"POST without token (create account)", "https://api.example.test/0/account", "POST", "HMAC-SHA1",
       {{"email", "a@example.test"}, {"password", "x"}, {"first_name", "J\xC3\xB6rg"}, {"last_name", "O'Neil"}},
       false, {}},
      {"PLAINTEXT over POST", "http://api.example.test/0/fileops/create_folder", "POST", "PLAINTEXT",
       {{"root", "dropbox"}, {"path", "/new folder"}}, true, {}},
      {"URL without a path", "http://api.example.test", "GET", "HMAC-SHA1", {{"a", "b"}}, true, {}},
      {"same names ordered by encoded value", "http://api.example.test/0/x", "GET", "HMAC-SHA1", {}, true,
       {{"x", "a/"}, {"x", "a."}, {"x", "A"}, {"x", ""}}},
  };
  for (const Case& c : cases) {
    const Signed s = sign(c.url, c.method, c.signatureMethod, c.parameters, c.withToken, c.extra);
    // For POST every parameter, the oauth_ ones included, must be in the body, so the URL must
    // equal the input exactly.
    if (std::string(c.method) == "POST") {
      EXPECT_EQ(s.request.URL, c.url) << c.what;  // nothing in the query
    }
    const test::PythonResult result = verify(s);
    EXPECT_EQ(result.exitCode, 0) << c.what << "\n" << s.request.URL << "\n" << result.output;
    // Exit code 0 alone is not enough: the script must also print exactly "valid".
    EXPECT_EQ(result.output, "valid\n") << c.what;
  }
}

TEST(OAuthInterop, ServiceProviderRejectsAlteredRequests) {
  Signed s = sign("http://api.example.test/0/fileops/delete", "POST", "HMAC-SHA1", {{"path", "/one"}}, true);
  // ASSERT stops the test if the baseline fails. Otherwise the rejection checks below could pass
  // for the wrong reason.
  ASSERT_EQ(verify(s).exitCode, 0);

  Signed altered = s;
  const std::string body(s.request.HTTPBody.begin(), s.request.HTTPBody.end());
  std::string changed = body;
  // The path "/one" is in the body as "%2Fone", which is 6 characters. "%2Ftwo" has the same
  // length, so Content-Length stays correct and only the signature can fail.
  changed.replace(changed.find("%2Fone"), 6, "%2Ftwo");
  altered.request.HTTPBody.assign(changed.begin(), changed.end());
  EXPECT_EQ(verify(altered).output, "invalid: signature\n");

  Signed wrongSecret = s;
  // The request is unchanged, but the verifier now rebuilds the key with a different token secret,
  // so the signature cannot match.
  wrongSecret.tokenSecret = "other";
  EXPECT_EQ(verify(wrongSecret).output, "invalid: signature\n");
}

}  // namespace
}  // namespace corvane

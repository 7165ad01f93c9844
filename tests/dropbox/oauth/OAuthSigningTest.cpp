/*
 * Checks OAuthURLRequest and OAuthSignatureParameter against the worked examples of RFC 5849 and
 * against fixed expectations: the order of the parameters, the signature base string, the
 * published HMAC-SHA1 signature, where GET and POST put the parameters, how a URL without a path
 * is normalized, and which exceptions unsupported methods raise. Each test builds an
 * OAuthURLRequest, may set the HTTP method (a request whose method is not set is signed as GET),
 * and calls urlRequestSignedWithSecret. That call returns the signed URLRequest and keeps a copy
 * that _urlRequest exposes. When signing fails it throws a NamedException and _urlRequest stays
 * empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "dropbox/oauth/OAuthSignatureParameter.h"
#include "dropbox/oauth/OAuthURLRequest.h"
#include "platform/NamedException.h"

namespace corvane {
namespace {

// Turns the body bytes into text so they can be compared with an expected form string.
std::string bodyText(const URLRequest& request) { return std::string(request.HTTPBody.begin(), request.HTTPBody.end()); }

// The request of RFC 5849 section 3.4.1.1, all parameters in one list.
OAuthURLRequest rfcSection3Request() {
  // The list is unsorted on purpose, with a repeated name (a3) and empty values. This makes
  // signing sort by name and then by value, and encode "=", "%", "@" and space.
  return OAuthURLRequest("http://example.com/request", std::vector<URLRequestParameter>{
                                                           {"b5", "=%3D"},
                                                           {"a3", "a"},
                                                           {"c@", ""},
                                                           {"a2", "r b"},
                                                           {"oauth_consumer_key", "9djdj82h48djs9d2"},
                                                           {"oauth_token", "kkg2d1bg8f75shh5"},
                                                           {"oauth_signature_method", "HMAC-SHA1"},
                                                           {"oauth_timestamp", "137131201"},
                                                           {"oauth_nonce", "7d8f3e4a"},
                                                           {"c2", ""},
                                                           {"a3", "2 q"},
                                                       });
}

TEST(OAuthSigning, SignatureBaseStringOfRfc5849Example) {
  OAuthURLRequest request = rfcSection3Request();
  request.setHTTPMethod("POST");
  // The returned request is not used here. The call matters because it reorders
  // request.parameters() in place, and the next lines read that new order.
  request.urlRequestSignedWithSecret("j49sk3j29djd&dh893hdasih9", "HMAC-SHA1");
  // After signing the parameters are in signing order.
  const std::string parameterString = URLRequestParameter::parameterStringForParameters(request.parameters());
  // "c%40" sorts before "c2" because '%' (0x25) is below '2' (0x32). The two a3 values sort as
  // "2%20q" before "a". The value "=%3D" is encoded to "%3D%253D".
  EXPECT_EQ(parameterString,
            "a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2&oauth_nonce=7d8f3e4a&"
            "oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&oauth_token=kkg2d1bg8f75shh5");
  // The base string is the method, the encoded normalized URL and the encoded parameter string,
  // joined by "&". Each "%" of the parameter string is encoded again, so "r%20b" becomes
  // "r%2520b".
  EXPECT_EQ(OAuthSignatureParameter::signatureBaseStringUsingParameterString(parameterString, request),
            "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%"
            "3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%"
            "3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
}

TEST(OAuthSigning, SignedGetOfRfc5849Example) {
  // RFC 5849 section 1.2: the photo request and its published signature.
  OAuthURLRequest request("http://photos.example.net/photos", std::vector<URLRequestParameter>{
                                                                  {"size", "original"},
                                                                  {"file", "vacation.jpg"},
                                                                  {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                                                                  {"oauth_token", "nnpp935s01sl7vtp"},
                                                                  {"oauth_nonce", "chapoH"},
                                                                  {"oauth_timestamp", "137131202"},
                                                                  {"oauth_signature_method", "HMAC-SHA1"},
                                                              });
  // The secret is the consumer secret and the token secret joined by "&". No method is set, so the
  // request is signed as GET.
  const URLRequest& signed_ = request.urlRequestSignedWithSecret("kd94hf93k423kf44&pfkkdhi9sl3r4s00", "HMAC-SHA1");
  EXPECT_EQ(signed_.HTTPMethod, "GET");
  // For GET the sorted parameters go into the query. oauth_signature is added last, after sorting,
  // and the "/" and "=" of its base64 text are percent-encoded.
  EXPECT_EQ(signed_.URL,
            "http://photos.example.net/photos?file=vacation.jpg&oauth_consumer_key=dpf43f3p2l4k3l03&oauth_nonce=chapoH&"
            "oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131202&oauth_token=nnpp935s01sl7vtp&size=original&"
            "oauth_signature=MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D");
  EXPECT_TRUE(signed_.HTTPBody.empty());
  // A GET gets no headers. A POST gets Content-Length and Content-Type (see
  // PostCarriesEverythingInTheBody).
  EXPECT_TRUE(signed_.headers.empty());
  // ASSERT stops the test before the optional is dereferenced on the next line.
  ASSERT_TRUE(request._urlRequest().has_value());
  EXPECT_EQ(request._urlRequest()->URL, signed_.URL);
}

// HMAC-SHA1 gives 20 bytes. Base64 of 20 bytes is ceil(20/3)*4 = 28 characters, ending in one "="
// of padding.
TEST(OAuthSigning, HmacSha1SignatureIs28Base64Characters) {
  const std::string signature = OAuthSignatureParameter::HMAC_SHA1SignatureForText(
      "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03%"
      "26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131202%26oauth_token%"
      "3Dnnpp935s01sl7vtp%26size%3Doriginal",
      "kd94hf93k423kf44&pfkkdhi9sl3r4s00");
  EXPECT_EQ(signature, "MdpQcU8iPSUjWoN/UDMsK2sui9I=");
  // The length is the same for an empty text and an empty key.
  EXPECT_EQ(OAuthSignatureParameter::HMAC_SHA1SignatureForText("", "").size(), 28u);
}

TEST(OAuthSigning, PostCarriesEverythingInTheBody) {
  OAuthURLRequest request("http://api.example.test/0/fileops/delete",
                          std::vector<URLRequestParameter>{{"root", "dropbox"}, {"path", "/a b&c"}});
  request.setHTTPMethod("POST");
  // With PLAINTEXT the signature is the secret itself. So "cs&ts" shows up in the body encoded as
  // "cs%26ts".
  const URLRequest& signed_ = request.urlRequestSignedWithSecret("cs&ts", "PLAINTEXT");
  EXPECT_EQ(signed_.HTTPMethod, "POST");
  EXPECT_EQ(signed_.URL, "http://api.example.test/0/fileops/delete");
  // The body holds the parameters sorted (path before root), with oauth_signature last, and the
  // URL keeps no query.
  const std::string body = "path=%2Fa%20b%26c&root=dropbox&oauth_signature=cs%26ts";
  EXPECT_EQ(bodyText(signed_), body);
  // Content-Length is the byte count of the body, which is 54 here.
  EXPECT_EQ(signed_.headers.at("Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(signed_.headers.at("Content-Type"), "application/x-www-form-urlencoded");
}

// Only the case where the authority ends the URL gets a "/" added. A port is kept, an existing
// path is kept, and a query right after the host is left unchanged.
TEST(OAuthSigning, UrlWithoutPathIsSignedWithSlash) {
  struct Case {
    const char* url;
    const char* normalized;
  } cases[] = {
      {"http://api.example.test", "http://api.example.test/"},
      {"https://api.example.test:8443", "https://api.example.test:8443/"},
      {"http://api.example.test/", "http://api.example.test/"},
      {"http://api.example.test/0/token", "http://api.example.test/0/token"},
      {"http://api.example.test?a=b", "http://api.example.test?a=b"},
  };
  for (const Case& c : cases) EXPECT_EQ(OAuthURLRequest::absoluteNormalizedString(c.url), c.normalized);

  OAuthURLRequest request("http://api.example.test", std::vector<URLRequestParameter>{{"a", "b"}});
  // The base string uses the normalized form, so "%2F" follows the host.
  EXPECT_EQ(OAuthSignatureParameter::signatureBaseStringUsingParameterString("a=b", request),
            "GET&http%3A%2F%2Fapi.example.test%2F&a%3Db");
  // The request itself keeps the URL as given.
  EXPECT_EQ(request.urlRequestSignedWithSecret("k&", "HMAC-SHA1").URL.rfind("http://api.example.test?a=b&", 0), 0u);
}

TEST(OAuthSigning, UnsupportedMethodsRaiseNamedExceptions) {
  struct Case {
    const char* httpMethod;
    bool withParameters;
    const char* signatureMethod;
    const char* name;
    const char* reason;
  } cases[] = {
      {"GET", true, "RSA-SHA1", "Unsupported Signature Method",
       "The signature method \"RSA-SHA1\" is not currently support by OAuthConnection"},
      {"POST", true, "hmac-sha1", "Unsupported Signature Method",
       "The signature method \"hmac-sha1\" is not currently support by OAuthConnection"},
      {"PUT", true, "HMAC-SHA1", "UnhandledHTTPMethodException", "The requested HTTP method, PUT, is not supported"},
      {"DELETE", true, "PLAINTEXT", "UnhandledHTTPMethodException",
       "The requested HTTP method, DELETE, is not supported"},
      {"GET", false, "HMAC-SHA1", "UnhandledHTTPMethodException", "The requested HTTP method, GET, is not supported"},
  };
  for (const Case& c : cases) {
    // std::nullopt gives a request with no parameter list at all. The last case shows that even a
    // GET is then refused with the HTTP-method exception.
    OAuthURLRequest request("http://api.example.test/0/x",
                            c.withParameters ? std::optional(std::vector<URLRequestParameter>{{"a", "b"}}) : std::nullopt);
    request.setHTTPMethod(c.httpMethod);
    try {
      // The signature method is matched case-sensitively: the lower-case "hmac-sha1" in the second
      // case is refused.
      request.urlRequestSignedWithSecret("k&s", c.signatureMethod);
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
      ADD_FAILURE() << c.httpMethod << " " << c.signatureMethod << " was signed";
    } catch (const NamedException& e) {
      EXPECT_EQ(e.name(), c.name);
      EXPECT_EQ(e.reason(), c.reason);
    }
    // A request whose signing failed keeps no stored URLRequest.
    EXPECT_FALSE(request._urlRequest().has_value());
  }
}

}  // namespace
}  // namespace corvane

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dropbox/oauth/URLRequest.h"
#include "dropbox/oauth/URLRequestParameter.h"

namespace corvane {

// Raised when a request is signed for a method it cannot carry parameters in.
inline constexpr char kUnhandledHTTPMethodException[] = "UnhandledHTTPMethodException";
inline constexpr char kUnhandledHTTPMethodMessage[] = "The requested HTTP method, %@, is not supported";

// A URL (without query), an HTTP method and parameters, turned into a signed
// HTTP request: GET carries the parameters in the query, POST in a
// form-encoded body.
class OAuthURLRequest {
 public:
  // Method "GET"; no parameters when none are given.
  OAuthURLRequest(std::string url, std::optional<std::vector<URLRequestParameter>> parameters);

  const std::string& url() const { return url_; }
  const std::string& HTTPMethod() const { return httpMethod_; }
  void setHTTPMethod(std::string method) { httpMethod_ = std::move(method); }
  const std::vector<URLRequestParameter>& parameters() const { return parameters_; }
  std::vector<URLRequestParameter>& parameters() { return parameters_; }

  // Sorts the parameters, signs them with the signing key and signature
  // method ("HMAC-SHA1" or "PLAINTEXT") and builds the request. Raises a
  // NamedException for an unsupported signature method, and for a method
  // other than GET and POST or a GET without parameters.
  const URLRequest& urlRequestSignedWithSecret(std::string_view secret, std::string_view signatureMethod);
  // The request the last signing produced.
  const std::optional<URLRequest>& _urlRequest() const { return urlRequest_; }

  // The URL's text, with "/" added when it has neither a path nor a query.
  static std::string absoluteNormalizedString(std::string_view url);

 private:
  std::string url_;
  std::string httpMethod_ = "GET";
  std::vector<URLRequestParameter> parameters_;
  std::optional<URLRequest> urlRequest_;
};

}  // namespace corvane

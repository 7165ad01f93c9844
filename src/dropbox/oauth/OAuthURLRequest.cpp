/*
 * Turns a URL, an HTTP method and a parameter list into a signed URLRequest. Signing sorts the
 * stored parameters in place and joins them into the parameter string. It then signs that string
 * with OAuthSignatureParameter and appends the signature. The result goes in the query for GET or
 * in a form-encoded body for POST. The built request is kept in urlRequest_ and returned by
 * reference.
 */
#include "dropbox/oauth/OAuthURLRequest.h"

#include <algorithm>

#include "dropbox/oauth/OAuthSignatureParameter.h"
#include "platform/NamedException.h"

namespace corvane {

namespace {

constexpr char kContentTypeHeader[] = "Content-Type";
constexpr char kContentLengthHeader[] = "Content-Length";
constexpr char kFormContentType[] = "application/x-www-form-urlencoded";

}  // namespace

OAuthURLRequest::OAuthURLRequest(std::string url, std::optional<std::vector<URLRequestParameter>> parameters)
    : url_(std::move(url)), parameters_(parameters ? std::move(*parameters) : std::vector<URLRequestParameter>()) {}

std::string OAuthURLRequest::absoluteNormalizedString(std::string_view url) {
  std::string text(url);
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  const size_t afterAuthority = text.find_first_of("/?#", scheme + 3);
  if (afterAuthority == std::string::npos) return text + "/";
  if (text[afterAuthority] == '#') text.insert(afterAuthority, "/");
  return text;
}

const URLRequest& OAuthURLRequest::urlRequestSignedWithSecret(std::string_view secret,
                                                              std::string_view signatureMethod) {
  // The sort is stable, so pairs that encode alike keep their order. The sorted order stays in
  // parameters_ after the call.
  std::stable_sort(parameters_.begin(), parameters_.end(),
                   [](const URLRequestParameter& a, const URLRequestParameter& b) { return a.compare(b) < 0; });
  std::string parameterString = URLRequestParameter::parameterStringForParameters(parameters_);
  // The signature is built before it is appended, so oauth_signature never signs itself and always
  // comes last.
  const OAuthSignatureParameter signature(parameterString, secret, *this, signatureMethod);
  parameterString += "&" + signature.URLEncodedParameterString();

  URLRequest request;
  request.HTTPMethod = httpMethod_;
  if (httpMethod_ == "GET" && !parameters_.empty()) {
    request.URL = url_ + "?" + parameterString;
  } else if (httpMethod_ == "POST") {
    request.URL = url_;
    request.HTTPBody.assign(parameterString.begin(), parameterString.end());
    // The length in bytes of the body just assigned.
    request.headers[kContentLengthHeader] = std::to_string(request.HTTPBody.size());
    request.headers[kContentTypeHeader] = kFormContentType;
  } else {
    std::string message = kUnhandledHTTPMethodMessage;
    message.replace(message.find("%@"), 2, httpMethod_);
    throw NamedException(kUnhandledHTTPMethodException, message);
  }
  urlRequest_ = std::move(request);
  // The reference points into urlRequest_, which the next signing replaces.
  return *urlRequest_;
}

}  // namespace corvane

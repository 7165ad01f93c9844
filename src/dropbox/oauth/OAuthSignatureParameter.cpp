/*
 * Computes the value of the oauth_signature parameter. For HMAC-SHA1 it signs a base string made
 * of the request's method, its normalised URL and its parameter string; for PLAINTEXT the value is
 * the secret itself. The constructor picks the method and stores the result with set_value. An
 * unknown method throws a NamedException before any value is set.
 */
#include "dropbox/oauth/OAuthSignatureParameter.h"

#include <span>

#include "platform/Base64.h"
#include "dropbox/oauth/OAuthURLRequest.h"
#include "dropbox/oauth/URIPercentEscapes.h"
#include "platform/Digest.h"
#include "platform/NamedException.h"

namespace corvane {

namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

std::string replacePlaceholder(std::string format, std::string_view value) {
  // Assumes the format contains "%@"; only the first one is replaced.
  format.replace(format.find("%@"), 2, value);
  return format;
}

}  // namespace

OAuthSignatureParameter::OAuthSignatureParameter(std::string_view text, std::string_view secret,
                                                 const OAuthURLRequest& request, std::string_view method)
    : URLRequestParameter(kOAuthSignatureParameterName, std::nullopt) {
  if (method == kOAuthSignatureMethodHMACSHA1) {
    // Here text is the sorted parameter string and secret is the signing key, which serves as the
    // HMAC key.
    set_value(HMAC_SHA1SignatureForText(signatureBaseStringUsingParameterString(text, request), secret));
  } else if (method == kOAuthSignatureMethodPlaintext) {
    set_value(std::string(secret));
  } else {
    throw NamedException(kUnsupportedSignatureMethodException,
                         replacePlaceholder(kUnsupportedSignatureMethodMessage, method));
  }
}

std::string OAuthSignatureParameter::signatureBaseStringUsingParameterString(std::string_view parameterString,
                                                                            const OAuthURLRequest& request) {
  // The parameter string is encoded a second time, so "a=b&c=d" becomes "a%3Db%26c%3Dd" and an
  // existing "%20" becomes "%2520". The method itself is not encoded.
  return request.HTTPMethod() + "&" +
         stringByAddingURIPercentEscapes(OAuthURLRequest::absoluteNormalizedString(request.url())) + "&" +
         stringByAddingURIPercentEscapes(parameterString);
}

std::string OAuthSignatureParameter::HMAC_SHA1SignatureForText(std::string_view text, std::string_view secret) {
  // The 20-byte SHA-1 digest encodes to 28 Base64 characters.
  const platform::Sha1Digest digest = platform::hmacSha1(bytesOf(secret), bytesOf(text));
  const std::vector<uint8_t> encoded = Base64::encode(digest);
  return std::string(encoded.begin(), encoded.end());
}

}  // namespace corvane

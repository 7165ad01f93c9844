#pragma once

#include <string>
#include <string_view>

#include "dropbox/oauth/URLRequestParameter.h"

namespace corvane {

class OAuthURLRequest;

inline constexpr char kOAuthSignatureParameterName[] = "oauth_signature";
inline constexpr char kOAuthSignatureMethodHMACSHA1[] = "HMAC-SHA1";
inline constexpr char kOAuthSignatureMethodPlaintext[] = "PLAINTEXT";
// Raised for a signature method other than the two above.
inline constexpr char kUnsupportedSignatureMethodException[] = "Unsupported Signature Method";
inline constexpr char kUnsupportedSignatureMethodMessage[] =
    "The signature method \"%@\" is not currently support by OAuthConnection";

// The "oauth_signature" parameter of a request.
class OAuthSignatureParameter : public URLRequestParameter {
 public:
  // Signs the parameter string of request with the signing key: HMAC-SHA1
  // over the base string, or the signing key itself for PLAINTEXT.
  OAuthSignatureParameter(std::string_view text, std::string_view secret, const OAuthURLRequest& request,
                          std::string_view method);

  // "METHOD&encoded normalised URL&encoded parameter string".
  static std::string signatureBaseStringUsingParameterString(std::string_view parameterString,
                                                             const OAuthURLRequest& request);
  // Base64 of HMAC-SHA1 over the text's UTF-8 bytes, keyed with the secret's.
  static std::string HMAC_SHA1SignatureForText(std::string_view text, std::string_view secret);
};

}  // namespace corvane

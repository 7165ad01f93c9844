#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The parsed "Authorization" header of a request: Basic credentials or the
// parameters of a Digest answer. Parameters missing from the header are absent.
class HTTPAuthenticationRequest {
 public:
  explicit HTTPAuthenticationRequest(std::string_view authorization);

  bool isBasic() const { return isBasic_; }
  bool isDigest() const { return isDigest_; }
  const std::optional<std::string>& base64Credentials() const { return base64Credentials_; }
  const std::optional<std::string>& username() const { return username_; }
  const std::optional<std::string>& realm() const { return realm_; }
  const std::optional<std::string>& nonce() const { return nonce_; }
  const std::optional<std::string>& uri() const { return uri_; }
  const std::optional<std::string>& qop() const { return qop_; }
  const std::optional<std::string>& nc() const { return nc_; }
  const std::optional<std::string>& cnonce() const { return cnonce_; }
  const std::optional<std::string>& response() const { return response_; }

 private:
  bool isBasic_ = false;
  bool isDigest_ = false;
  std::optional<std::string> base64Credentials_, username_, realm_, nonce_, uri_, qop_, nc_, cnonce_, response_;
};

}  // namespace corvane

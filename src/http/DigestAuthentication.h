#pragma once

#include <cstdint>
#include <string>

#include "http/HttpAuthentication.h"

namespace corvane {

// HTTP Digest (RFC 7616) with MD5, MD5-sess, SHA-256 or SHA-256-sess and qop
// "auth" (or none, for servers that offer none). A later challenge with
// stale=true keeps the credentials; any other rejects them.
class DigestAuthentication : public HttpAuthentication {
 public:
  explicit DigestAuthentication(Side side) : HttpAuthentication(side) {}
  std::string scheme() const override { return kDigest; }
  static bool supportsAlgorithm(const std::string& algorithm);

  // For tests: a fixed client nonce instead of a random one.
  void setClientNonceForTesting(std::string cnonce) { fixedCnonce_ = std::move(cnonce); }

 protected:
  void takeChallenge(const AuthenticationChallenge& challenge, bool afterApplying) override;
  std::optional<std::string> makeAuthorization(const HttpCredentials& credentials, const std::string& method,
                                               const std::string& requestTarget) override;

 private:
  std::string hash(std::string_view text) const;

  std::string realmText_;
  std::string nonce_;
  std::optional<std::string> opaque_;
  std::string algorithm_ = "MD5";
  bool qopAuth_ = false;
  uint32_t nonceCount_ = 0;
  std::string fixedCnonce_;
};

}  // namespace corvane

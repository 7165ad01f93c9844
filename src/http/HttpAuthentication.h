#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "http/AuthenticationChallenge.h"
#include "http/HttpCredentials.h"
#include "http/HttpHeaders.h"

namespace corvane {

// The authentication object of one challenged request: created from the
// challenge of a 401 or 407 response, it builds the authorisation header from
// credentials and tells, when a later challenge arrives, whether the
// credentials it applied were rejected. Stores share it between requests, so
// it locks itself.
class HttpAuthentication {
 public:
  enum class Side { Server, Proxy };
  // Why an object reports itself invalid; the two "bad" codes are the HTTP
  // domain's -1001 and -1002.
  enum Invalidity : int { kValid = 0, kBadUserName = -1001, kBadPassword = -1002, kUnusableChallenge = -1 };

  static constexpr const char* kBasic = "Basic";
  static constexpr const char* kDigest = "Digest";
  static constexpr const char* kNtlm = "NTLM";

  virtual ~HttpAuthentication() = default;

  // The strongest supported challenge of the response (Digest, then NTLM,
  // then Basic); nothing when none is supported or readable.
  static std::shared_ptr<HttpAuthentication> createFromResponse(const HttpHeaders& responseHeaders, Side side);
  static const char* challengeFieldName(Side side) {
    return side == Side::Server ? "WWW-Authenticate" : "Proxy-Authenticate";
  }
  static const char* authorizationFieldName(Side side) {
    return side == Side::Server ? "Authorization" : "Proxy-Authorization";
  }

  virtual std::string scheme() const = 0;
  std::optional<std::string> realm() const;
  virtual bool requiresAccountDomain() const { return false; }
  virtual bool requiresUserNameAndPassword() const { return true; }

  // Takes the next challenge of the same scheme from a later response.
  void updateFromResponse(const HttpHeaders& responseHeaders);
  // kValid, or the reason the last challenge makes this object unusable.
  int validity() const;

  // The authorisation field value for the next attempt; nothing when the
  // credentials cannot be applied.
  std::optional<std::string> authorizationFor(const HttpCredentials& credentials, const std::string& method,
                                              const std::string& requestTarget);

 protected:
  explicit HttpAuthentication(Side side) : side_(side) {}
  // Called with the lock held.
  virtual void takeChallenge(const AuthenticationChallenge& challenge, bool afterApplying) = 0;
  virtual std::optional<std::string> makeAuthorization(const HttpCredentials& credentials, const std::string& method,
                                                       const std::string& requestTarget) = 0;
  void setRealm(std::optional<std::string> realm) { realm_ = std::move(realm); }
  void setValidity(int validity) { validity_ = validity; }
  bool applied() const { return applied_; }
  void setApplied(bool applied) { applied_ = applied; }

 private:
  Side side_;
  mutable std::mutex mutex_;
  std::optional<std::string> realm_;
  int validity_ = kValid;
  bool applied_ = false;
};

// "Basic" with the standard Base64 of "user:password".
class BasicAuthentication : public HttpAuthentication {
 public:
  explicit BasicAuthentication(Side side) : HttpAuthentication(side) {}
  std::string scheme() const override { return kBasic; }
  static std::string headerValue(const std::string& username, std::string_view password);

 protected:
  void takeChallenge(const AuthenticationChallenge& challenge, bool afterApplying) override;
  std::optional<std::string> makeAuthorization(const HttpCredentials& credentials, const std::string& method,
                                               const std::string& requestTarget) override;
};

}  // namespace corvane

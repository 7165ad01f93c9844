#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "http/HttpAuthentication.h"

namespace corvane {

// NTLM (NTLMv2 responses) over HTTP: the first authorisation carries the
// negotiate message, the answer to the server's challenge message carries the
// authenticate message. The exchange needs one connection throughout, which
// the request's connection record provides.
class NtlmAuthentication : public HttpAuthentication {
 public:
  explicit NtlmAuthentication(Side side) : HttpAuthentication(side) {}
  std::string scheme() const override { return kNtlm; }
  bool requiresAccountDomain() const override { return true; }

  // The message builders, public for tests and the fuzz target.
  static std::vector<uint8_t> negotiateMessage();
  struct ChallengeMessage {
    uint32_t flags = 0;
    std::array<uint8_t, 8> serverChallenge{};
    std::vector<uint8_t> targetInfo;
  };
  // Nothing when the bytes are not a well-formed challenge message.
  static std::optional<ChallengeMessage> parseChallengeMessage(std::span<const uint8_t> bytes);
  // Nothing when MD4 or HMAC-MD5 are not available.
  static std::optional<std::vector<uint8_t>> authenticateMessage(const ChallengeMessage& challenge,
                                                                 const HttpCredentials& credentials,
                                                                 const std::array<uint8_t, 8>& clientChallenge,
                                                                 uint64_t timestamp);
  // NTOWFv2 of the credentials (the key of the NTLMv2 response).
  static std::optional<std::array<uint8_t, 16>> ntowfv2(const HttpCredentials& credentials);

 protected:
  void takeChallenge(const AuthenticationChallenge& challenge, bool afterApplying) override;
  std::optional<std::string> makeAuthorization(const HttpCredentials& credentials, const std::string& method,
                                               const std::string& requestTarget) override;

 private:
  enum class State { Initial, SentNegotiate, HaveChallenge, SentAuthenticate };
  State state_ = State::Initial;
  ChallengeMessage challenge_;
};

}  // namespace corvane

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "http/HttpAuthentication.h"
#include "http/HttpCredentials.h"
#include "http/SessionCredentialStore.h"
#include "platform/SecretText.h"

namespace corvane {

// One party a request authenticates to: the server it asks, or the proxy it
// goes through. A request holds one of each; every step of answering a
// challenge works on one of them.
struct AuthenticationTarget {
  explicit AuthenticationTarget(HttpAuthentication::Side side) : side(side) {}
  AuthenticationTarget(const AuthenticationTarget&) = delete;
  AuthenticationTarget& operator=(const AuthenticationTarget&) = delete;

  bool isProxy() const { return side == HttpAuthentication::Side::Proxy; }
  // The process-wide store of credentials that worked for this kind of party.
  SessionCredentialStore& sessionStore() const {
    return isProxy() ? SessionCredentialStore::proxies() : SessionCredentialStore::servers();
  }
  const char* authorizationFieldName() const { return HttpAuthentication::authorizationFieldName(side); }

  // Takes over the owner's credentials of another request (not its state).
  void copyGivenFrom(const AuthenticationTarget& other);

  const HttpAuthentication::Side side;

  // Given by the owner.
  std::optional<std::string> username;
  std::optional<platform::SecretText> password;
  std::optional<std::string> domain;

  // The challenge being answered.
  std::shared_ptr<HttpAuthentication> authentication;
  std::optional<std::string> scheme;
  std::optional<std::string> realm;
  SharedCredentials applied;  // the credentials sent with the last attempt
  int retryCount = 0;
};

}  // namespace corvane

/*
 * Copies another target's owner-given username, password and domain, cloning the password;
 * challenge state stays untouched.
 */
#include "http/AuthenticationTarget.h"

namespace corvane {

void AuthenticationTarget::copyGivenFrom(const AuthenticationTarget& other) {
  username = other.username;
  password.reset();
  if (other.password) password = other.password->clone();
  domain = other.domain;
}

}  // namespace corvane

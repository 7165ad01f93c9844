#pragma once

#include <string>

#include "platform/SecretText.h"

namespace corvane {

// Server authentication for a remote open. Empty fields are not sent.
struct RemoteCredentials {
  std::string username;
  platform::SecretText password;
  // The NTLM domain.
  std::string domain;
};

}  // namespace corvane

#pragma once

#include <string>

#include "platform/SecretText.h"

namespace corvane {

// Who a remote file's server knows the user as (kept with the remote-file table).
struct RemoteAccount {
  std::string username;
  // The NTLM domain.
  std::string domain;
  bool empty() const { return username.empty() && domain.empty(); }
};

// Server authentication for a remote open. Empty fields are not sent.
struct RemoteCredentials {
  std::string username;
  platform::SecretText password;
  // The NTLM domain.
  std::string domain;
};

}  // namespace corvane

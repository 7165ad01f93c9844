#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/SecretText.h"

namespace corvane {

// User name, password and (for NTLM) account domain applied to a request.
// Stores hold them by shared pointer: a stored record is found again by the
// very credentials object, not by equal contents.
struct HttpCredentials {
  std::string username;
  platform::SecretText password;
  std::optional<std::string> domain;
};

using SharedCredentials = std::shared_ptr<const HttpCredentials>;

}  // namespace corvane

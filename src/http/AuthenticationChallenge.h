#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One challenge of a WWW-Authenticate or Proxy-Authenticate field: the scheme
// and either a token (NTLM's base64 message) or named parameters.
struct AuthenticationChallenge {
  std::string scheme;                        // as sent
  std::optional<std::string> token;          // token68 form
  std::map<std::string, std::string> params;  // names lower-cased, values unquoted

  // Every challenge in the given field values (a field may list several).
  // Malformed text yields what could be read before it, never a failure.
  static std::vector<AuthenticationChallenge> parse(const std::vector<std::string>& fieldValues);

  std::optional<std::string> param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
};

}  // namespace corvane

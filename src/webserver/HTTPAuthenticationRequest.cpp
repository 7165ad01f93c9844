/*
 * Parses an Authorization header by plain string search. The scheme is matched without regard to
 * case from its first word followed by a blank. For Basic, the rest of the header is kept as
 * credentials. For Digest, each named parameter is searched for anywhere in the header, so
 * parameter order does not matter. A parameter that is not found stays an empty optional.
 */
#include "webserver/HTTPAuthenticationRequest.h"

#include "webserver/HTTPUtils.h"

namespace corvane {
namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Where `name` followed by `suffix` starts as a parameter of its own (at the
// start or after a blank or comma), so "nonce" is not found inside "cnonce".
size_t findParameter(std::string_view header, std::string_view name, std::string_view suffix) {
  std::string key = std::string(name) + std::string(suffix);
  for (size_t at = header.find(key); at != std::string_view::npos; at = header.find(key, at + 1)) {
    // A match inside a longer name is skipped and the search continues one character later.
    if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ',' || header[at - 1] == '\t') return at + key.size();
  }
  return std::string_view::npos;
}

std::optional<std::string> quotedValue(std::string_view header, std::string_view name) {
  size_t start = findParameter(header, name, "=\"");
  if (start == std::string_view::npos) return std::nullopt;
  // The value runs to the next double quote. Without a closing quote the parameter counts as
  // absent.
  size_t end = header.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(header.substr(start, end - start));
}

std::optional<std::string> unquotedValue(std::string_view header, std::string_view name) {
  size_t start = findParameter(header, name, "=");
  if (start == std::string_view::npos) return std::nullopt;
  // An unquoted value runs to the next comma and is trimmed. As the last parameter it takes the
  // rest of the header, but is refused if a blank remains inside it after trimming.
  size_t end = header.find(',', start);
  if (end != std::string_view::npos) return std::string(trimBlanks(header.substr(start, end - start)));
  std::string_view rest = trimBlanks(header.substr(start));
  if (rest.find(' ') != std::string_view::npos) return std::nullopt;
  return std::string(rest);
}

}  // namespace

HTTPAuthenticationRequest::HTTPAuthenticationRequest(std::string_view header) {
  // The scheme word and its blank must both be present. "basic abc" matches, while a bare "Basic"
  // does not.
  isBasic_ = header.size() > 5 && HTTPUtils::equalsIgnoringCase(header.substr(0, 6), "Basic ");
  isDigest_ = header.size() > 6 && HTTPUtils::equalsIgnoringCase(header.substr(0, 7), "Digest ");
  if (isBasic_) {
    base64Credentials_ = std::string(trimBlanks(header.substr(6)));
    return;
  }
  if (!isDigest_) return;
  username_ = quotedValue(header, "username");
  realm_ = quotedValue(header, "realm");
  nonce_ = quotedValue(header, "nonce");
  uri_ = quotedValue(header, "uri");
  // nc is read unquoted, for example nc=00000001.
  nc_ = unquotedValue(header, "nc");
  cnonce_ = quotedValue(header, "cnonce");
  response_ = quotedValue(header, "response");
  qop_ = unquotedValue(header, "qop");
  // qop may come quoted or bare. An unquoted read that starts with '"' is read again as quoted, so
  // qop="auth" yields auth.
  if (qop_ && !qop_->empty() && qop_->front() == '"') qop_ = quotedValue(header, "qop");
}

}  // namespace corvane

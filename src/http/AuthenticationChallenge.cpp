/*
 * Parses WWW-Authenticate and Proxy-Authenticate field values into challenges. Scanner walks one
 * string by position, reading tokens, token68 values and quoted strings, and can save and restore
 * its position for lookahead. parseField starts a new challenge for each token not followed by "="
 * and attaches name=value pairs to the latest one. Reading stops quietly at the first character
 * that cannot start a token, keeping what came before.
 */
#include "http/AuthenticationChallenge.h"

#include <cctype>

#include "http/HttpHeaders.h"

namespace corvane {

namespace {

// The HTTP token character set.
bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

class Scanner {
 public:
  explicit Scanner(const std::string& text) : text_(text) {}
  bool atEnd() const { return pos_ >= text_.size(); }
  // Returns '\0' at the end, so callers comparing with '=', ',' or '"' see no match.
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  void skipSpaces() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  void skipSpacesAndCommas() {
    while (!atEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == ',')) ++pos_;
  }
  std::string token() {
    size_t start = pos_;
    while (!atEnd() && isTokenChar(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }
  // A token68 may end in "=" padding; it ends at a comma, blank or the end.
  std::string token68() {
    size_t start = pos_;
    while (!atEnd() && text_[pos_] != ',' && text_[pos_] != ' ' && text_[pos_] != '\t') ++pos_;
    return text_.substr(start, pos_ - start);
  }
  std::string quoted() {
    std::string value;
    ++pos_;  // opening quote
    while (!atEnd() && text_[pos_] != '"') {
      // A backslash takes the next character literally: a\"b reads as a"b. A backslash at the very
      // end is kept as is.
      if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
      value += text_[pos_++];
    }
    // An unclosed quote takes the rest of the text as the value.
    if (!atEnd()) ++pos_;  // closing quote
    return value;
  }
  size_t position() const { return pos_; }
  void setPosition(size_t p) { pos_ = p; }

 private:
  // A reference: the Scanner must not outlive the text it reads.
  const std::string& text_;
  size_t pos_ = 0;
};

// After "name" and blanks: is this "name=value" (a parameter) rather than the
// start of the next challenge or a token68?
bool followedByEquals(Scanner& s) {
  size_t mark = s.position();
  s.skipSpaces();
  bool equals = s.peek() == '=';
  s.setPosition(mark);
  return equals;
}

void parseField(const std::string& text, std::vector<AuthenticationChallenge>& out) {
  Scanner s(text);
  AuthenticationChallenge* current = nullptr;
  while (true) {
    s.skipSpacesAndCommas();
    if (s.atEnd()) return;
    size_t mark = s.position();
    std::string name = s.token();
    // Text such as "=x" or "/x" ends this field's parsing, keeping earlier challenges.
    if (name.empty()) return;  // not a token: stop reading this field
    // Parameters attach only once a challenge has started; current is reset per field, so
    // parameters never cross fields. A leading "realm=x" with no scheme is not a parameter and
    // becomes a scheme named "realm".
    if (current != nullptr && followedByEquals(s)) {
      s.skipSpaces();
      // Steps over the '=' that followedByEquals just found.
      s.setPosition(s.position() + 1);  // "="
      s.skipSpaces();
      std::string value = s.peek() == '"' ? s.quoted() : s.token();
      current->params[HttpHeaders::lowercase(name)] = value;
      continue;
    }
    (void)mark;
    out.push_back(AuthenticationChallenge{name, std::nullopt, {}});
    current = &out.back();
    s.skipSpaces();
    // A bare scheme, as in "Negotiate" or "Negotiate, Basic", yields a challenge with neither
    // token nor parameters.
    if (s.atEnd() || s.peek() == ',') continue;
    // Either a token68 or the first parameter.
    size_t valueMark = s.position();
    std::string first = s.token();
    // Traces: in Basic realm="x", "realm" is followed by '=' and then '"', giving the parameter
    // realm=x. NTLM TlRM has no '=' and is a token68. NTLM abc== sees '=' after the first '=', and
    // Foo abc= meets the end, so both are token68s.
    if (!first.empty() && followedByEquals(s)) {
      s.setPosition(valueMark);
      size_t afterToken = valueMark + first.size();
      s.setPosition(afterToken);
      s.skipSpaces();
      // "abc=" followed by "=" padding or the end is a token68 too.
      size_t eq = s.position();
      s.setPosition(eq + 1);
      s.skipSpaces();
      if (s.atEnd() || s.peek() == ',' || s.peek() == '=') {
        s.setPosition(valueMark);
        current->token = s.token68();
      } else {
        // The first parameter's value.
        std::string value = s.peek() == '"' ? s.quoted() : s.token();
        current->params[HttpHeaders::lowercase(first)] = value;
      }
    } else {
      s.setPosition(valueMark);
      current->token = s.token68();
    }
  }
}

}  // namespace

std::vector<AuthenticationChallenge> AuthenticationChallenge::parse(const std::vector<std::string>& fieldValues) {
  std::vector<AuthenticationChallenge> challenges;
  for (const auto& value : fieldValues) parseField(value, challenges);
  return challenges;
}

}  // namespace corvane

#include "app/WebAddress.h"

namespace corvane {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool acceptable(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Testing up to 0x20 covers space and every C0 control, so a blank inside the trimmed text is
    // refused; bytes from 0x80 up pass, so non-ASCII bytes survive.
    if (c <= 0x20 || c == 0x7F) return false;
    switch (c) {
      case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}': return false;
      default: break;
    }
  }
  return true;
}

// "scheme:" at the start, where what follows the colon is not a port number
// ("localhost:3000" names a host, not a scheme).
bool namesScheme(std::string_view text) {
  if (text.find("://") != std::string_view::npos) return true;
  if (text.empty() || !isAlpha(text.front())) return false;
  size_t i = 1;
  while (i < text.size() && (isAlpha(text[i]) || isDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.')) ++i;
  if (i >= text.size() || text[i] != ':') return false;
  size_t j = i + 1;
  while (j < text.size() && isDigit(text[j])) ++j;
  // A port is one or more digits after the colon that end the text or meet '/', '?' or '#'.
  // "localhost:3000" and "example.com:8080/x" are ports here, while "mailto:a@b" (no digits) and
  // "a:1b" (digits, then a letter) count as schemes.
  bool port = j > i + 1 && (j == text.size() || text[j] == '/' || text[j] == '?' || text[j] == '#');
  return !port;
}

}  // namespace

std::optional<std::string> WebAddress::toOpen(std::string_view value) {
  std::string_view text = trimmed(value);
  if (text.empty() || !acceptable(text)) return std::nullopt;
  if (namesScheme(text)) return std::string(text);
  return "http://" + std::string(text);
}

}  // namespace corvane

/*
 * Percent-encodes the bytes a predicate rejects and decodes "%XX" sequences, using the shared hex
 * digit table and digit parser.
 */
#include "platform/PercentEncoding.h"

#include "platform/Hex.h"

namespace corvane::platform {

bool isUnreservedUriCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string percentEncode(std::string_view bytes, const std::function<bool(char)>& keep) {
  const char* digits = hexDigits(HexCase::kUpper);
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (keep(c)) {
      out.push_back(c);
    } else {
      auto u = static_cast<unsigned char>(c);
      out.push_back('%');
      // The high nibble comes first, then the low one: byte 0x2F becomes "%2F".
      out.push_back(digits[u >> 4]);
      out.push_back(digits[u & 15]);
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The test i + 2 < size makes sure both digit positions exist, so a "%4" at the end is copied
    // literally. The low digit is read only after a valid high one. For "%4G" the low value is
    // negative, so only "%" is copied here, and "4" and "G" follow as plain text.
    int high = text[i] == '%' && i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
    int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
    if (low >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace corvane::platform

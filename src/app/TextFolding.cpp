#include "app/TextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace corvane {
namespace {

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Letters whose diacritic is drawn through them (a stroke or a bar) have no
// decomposition; after case folding they stand for their plain letter.
UChar32 withoutStroke(UChar32 c) {
  switch (c) {
    case 0x00F8: return 'o';  // ø
    case 0x0142: return 'l';  // ł
    case 0x0111: return 'd';  // đ
    case 0x0127: return 'h';  // ħ
    case 0x0167: return 't';  // ŧ
    case 0x0180: return 'b';  // ƀ
    case 0x0268: return 'i';  // ɨ
    case 0x01B6: return 'z';  // ƶ
    case 0x0289: return 'u';  // ʉ
    case 0x024D: return 'r';  // ɍ
    case 0x01E5: return 'g';  // ǥ
    default: return c;
  }
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string TextFolding::forSearch(std::string_view utf8) {
  // Most names, user names and notes are plain ASCII: folding is lower case then.
  if (isAscii(utf8)) return asciiLower(utf8);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* foldCompat = icu::Normalizer2::getNFKCCasefoldInstance(status);
  const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return forSorting(utf8);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  icu::UnicodeString folded = foldCompat->normalize(text, status);
  icu::UnicodeString decomposed = decompose->normalize(folded, status);
  if (U_FAILURE(status)) return forSorting(utf8);
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) bare.append(withoutStroke(c));
    i += U16_LENGTH(c);
  }
  return toUtf8(bare);
}

std::string TextFolding::forSorting(std::string_view utf8) {
  if (isAscii(utf8)) return asciiLower(utf8);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.foldCase();
  return toUtf8(text);
}

bool TextFolding::lessIgnoringCase(std::string_view a, std::string_view b) {
  std::string fa = forSorting(a), fb = forSorting(b);
  if (fa != fb) return fa < fb;
  return a < b;
}

}  // namespace corvane

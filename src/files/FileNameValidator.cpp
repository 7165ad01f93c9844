#include "files/FileNameValidator.h"

#include "files/FileFailures.h"

namespace corvane {
namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool hasDatabaseExtension(std::string_view name) {
  return endsWithIgnoringCase(name, ".kdb") || endsWithIgnoringCase(name, ".kdbx");
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t min;
    uint32_t code;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2, min = 0x80, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, min = 0x800, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, min = 0x10000, code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool hasControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<FileNameValidator::Problem> FileNameValidator::check(std::string_view name) {
  if (name.empty()) return Problem::Empty;
  if (name.size() > kMaxNameBytes) return Problem::TooLong;
  if (!isUtf8(name)) return Problem::NotUtf8;
  if (name.find('/') != std::string_view::npos) return Problem::Slash;
  if (hasControlCharacter(name)) return Problem::ControlCharacter;
  if (name.front() == '.') return Problem::Hidden;
  if (!hasDatabaseExtension(name)) return Problem::NotDatabase;
  return std::nullopt;
}

void FileNameValidator::validate(std::string_view name) {
  if (auto problem = check(name)) raiseFailure(files::kInvalidName, reason(*problem));
}

const char* FileNameValidator::reason(Problem problem) {
  switch (problem) {
    case Problem::Empty: return "EmptyName";
    case Problem::TooLong: return "NameTooLong";
    case Problem::NotUtf8: return "NameNotUTF8";
    case Problem::Slash: return "NameHasSlash";
    case Problem::ControlCharacter: return "NameHasControlCharacter";
    case Problem::Hidden: return "HiddenName";
    case Problem::NotDatabase: return "NotADatabaseName";
  }
  return "InvalidName";
}

bool FileNameValidator::isDatabaseFileName(std::string_view name) {
  return !name.empty() && name.front() != '.' && hasDatabaseExtension(name);
}

}  // namespace corvane

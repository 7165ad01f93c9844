/*
 * Decides whether a name may become a database file name, checking emptiness, length, UTF-8,
 * slashes, control characters, a leading dot and the extension in that order, so only the first
 * problem found is reported. validate turns a problem into a raised failure with the reason text.
 */
#include "files/FileNameValidator.h"

#include "files/FileFailures.h"
#include "platform/Utf8.h"

namespace corvane {
namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // Text shorter than the suffix cannot end with it.
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    // Only ASCII A to Z are lowered, and the suffix must already be lower case: "Vault.KDBX"
    // matches ".kdbx".
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

bool hasDatabaseExtension(std::string_view name) {
  return endsWithIgnoringCase(name, ".kdb") || endsWithIgnoringCase(name, ".kdbx");
}

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, encoded C2 80 to C2 9F).
bool hasControlCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // A C1 control is the two bytes C2 80 to C2 9F; the bound check keeps a trailing C2 from
    // reading past the end.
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
  // Length is tested before UTF-8 validity, so a 300-byte invalid name reports TooLong.
  if (name.size() > kMaxNameBytes) return Problem::TooLong;
  if (!platform::isValidUtf8(name)) return Problem::NotUtf8;
  // "../a" is reported as Slash, not Hidden, because the slash test comes first.
  if (name.find('/') != std::string_view::npos) return Problem::Slash;
  if (hasControlCharacter(name)) return Problem::ControlCharacter;
  // front() is only reached after an empty name has already returned.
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
  // Reached only for a value outside the enumerators.
  return "InvalidName";
}

bool FileNameValidator::isDatabaseFileName(std::string_view name) {
  // Skips the length, UTF-8, slash and control checks: "a\x01.kdb" is listed, ".x.kdb" is not.
  return !name.empty() && name.front() != '.' && hasDatabaseExtension(name);
}

}  // namespace corvane

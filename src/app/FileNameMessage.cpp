/*
 * Turns the problem FileNameValidator reports for a name into a user-facing sentence, or an empty
 * string when there is none; a problem value outside the listed cases falls through to a generic
 * sentence.
 */
#include "app/FileNameMessage.h"

#include "files/FileNameValidator.h"

namespace corvane {

std::string FileNameMessage::forName(const std::string& name) {
  std::optional<FileNameValidator::Problem> problem = FileNameValidator::check(name);
  if (!problem) return {};
  using Problem = FileNameValidator::Problem;
  switch (*problem) {
    case Problem::Empty: return "A file needs a name.";
    case Problem::TooLong: return "The name is longer than 255 bytes.";
    case Problem::NotUtf8: return "The name is not valid text.";
    case Problem::Slash: return "A file name cannot hold \"/\".";
    case Problem::ControlCharacter: return "A file name cannot hold control characters.";
    case Problem::Hidden: return "A file name cannot start with \".\".";
    case Problem::NotDatabase: return "A database file name ends in .kdb or .kdbx.";
  }
  return "The name cannot be used.";
}

}  // namespace corvane

#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane {

// The one check every name passes before it becomes a path in the documents
// folder (new files, renames, imports, uploads, remote names): not empty, at
// most 255 bytes of valid UTF-8, no "/" and no control characters, not
// starting with ".", extension "kdb" or "kdbx" (any letter case).
class FileNameValidator {
 public:
  static constexpr size_t kMaxNameBytes = 255;

  enum class Problem { Empty, TooLong, NotUtf8, Slash, ControlCharacter, Hidden, NotDatabase };

  // What is wrong with the name; nullopt for an acceptable name.
  static std::optional<Problem> check(std::string_view name);
  static bool isValid(std::string_view name) { return !check(name).has_value(); }
  // Raises KdbFailure "InvalidName" with the problem's reason for a bad name.
  static void validate(std::string_view name);
  // The failure reason of a problem: "EmptyName", "NameTooLong", "NameNotUTF8",
  // "NameHasSlash", "NameHasControlCharacter", "HiddenName", "NotADatabaseName".
  static const char* reason(Problem problem);

  // The listing rule: a directory entry is a database file when it does not
  // begin with "." and its lower-cased extension is "kdb" or "kdbx".
  static bool isDatabaseFileName(std::string_view name);
};

}  // namespace corvane

#pragma once

#include <string>
#include <string_view>

namespace corvane::platform {

// Text operations on slash-separated paths, as the platform's path methods do
// them: no file system access.
class Path {
 public:
  // "a/b/c.kdb" -> "c.kdb"; trailing slashes are ignored; "/" stays "/".
  static std::string lastPathComponent(std::string_view path);
  // "a/b/c.kdb" -> "a/b"; "c.kdb" -> ""; "/c" -> "/".
  static std::string deletingLastPathComponent(std::string_view path);
  // "c.kdb" -> "kdb"; "c" and ".download" -> "".
  static std::string pathExtension(std::string_view path);
  // "c.kdb" -> "c.kdb.key".
  static std::string appendingPathExtension(std::string_view path, std::string_view extension);
  // Joins with exactly one slash between the parts.
  static std::string appendingPathComponent(std::string_view path, std::string_view component);
};

}  // namespace corvane::platform

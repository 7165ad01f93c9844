#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The folder a server serves, and the mapping of request paths to paths
// inside it. No mapping ever leaves the folder: dot segments are resolved
// after percent escapes are decoded, so "%2e%2e" climbs no higher than "..".
class DocumentRoot {
 public:
  DocumentRoot() = default;
  // `path` may be relative and may end in "/"; it is kept absolute and
  // standardised, without a trailing "/".
  explicit DocumentRoot(std::string_view path);

  bool empty() const { return path_.empty(); }
  const std::string& path() const { return path_; }

  // The file a request path names: leading "/" stripped, "index.html" added to
  // a path ending in "/", query and fragment dropped, escapes decoded. "/"
  // itself names no file. None when the result lies outside the root.
  std::optional<std::string> filePathForURI(std::string_view uri) const;
  // The folder a request path names for a listing: the root for "/", else the
  // root followed by the decoded path. None when that lies outside the root.
  std::optional<std::string> folderPathForURI(std::string_view uri) const;
  // Whether a standardised absolute path is the root or lies below it.
  bool contains(std::string_view path) const;

  // Collapses repeated "/", removes "." segments and resolves ".." lexically;
  // the result of an absolute path is absolute and has no trailing "/".
  static std::string standardize(std::string_view path);

 private:
  std::string path_;
};

}  // namespace corvane

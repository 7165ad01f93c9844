/*
 * Maps request URIs onto paths under a served folder. The constructor makes the root absolute and
 * standardised. Both mapping methods drop the query and fragment, percent-decode, join the result
 * to the root, standardise it lexically and then test containment. Because of that order, ".."
 * produced by decoding is resolved before the check. standardize works only on the string and
 * never consults the file system.
 */
#include "webserver/DocumentRoot.h"

#include <filesystem>
#include <vector>

#include "webserver/HTTPUtils.h"

namespace corvane {
namespace {

// Cuts at the first '?' or '#'. For example, "/a.html?x#y" becomes "/a.html".
std::string_view withoutQuery(std::string_view uri) { return uri.substr(0, uri.find_first_of("?#")); }

}  // namespace

DocumentRoot::DocumentRoot(std::string_view path) {
  if (path.empty()) return;
  std::error_code ec;
  auto absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  // If std::filesystem::absolute fails, the path is standardised as given.
  path_ = standardize(ec ? std::string(path) : absolute.string());
}

std::optional<std::string> DocumentRoot::filePathForURI(std::string_view uri) const {
  if (path_.empty()) return std::nullopt;
  std::string path(withoutQuery(uri));
  // Leading slashes are stripped, but never the last character. So "///" leaves "/", which the
  // next check rejects along with "/" and "".
  size_t strip = 0;
  while (path.size() - strip > 1 && path[strip] == '/') ++strip;
  path.erase(0, strip);
  if (path.empty() || path.front() == '/') return std::nullopt;  // "/" names no file
  if (path.back() == '/') path += "index.html";
  // A first segment with a colon would read as a URL scheme, not a file name.
  size_t colon = path.find(':');
  // Rejects a colon before the first slash. For example, "c:/x" (colon at 1, slash at 2) is
  // rejected, while "a/b:c" is allowed. With no slash, find returns npos, so any colon rejects.
  if (colon != std::string::npos && colon < path.find('/')) return std::nullopt;
  std::string decoded = HTTPUtils::percentDecode(path);
  // A decoded NUL byte is refused, since C path strings would end there.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  std::string full = standardize(path_ + "/" + decoded);
  if (!contains(full)) return std::nullopt;
  return full;
}

std::optional<std::string> DocumentRoot::folderPathForURI(std::string_view uri) const {
  if (path_.empty()) return std::nullopt;
  std::string_view path = withoutQuery(uri);
  // The root itself is returned for "/" without decoding.
  if (path == "/") return path_;
  std::string decoded = HTTPUtils::percentDecode(path);
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  std::string full = standardize(path_ + "/" + decoded);
  if (!contains(full)) return std::nullopt;
  return full;
}

bool DocumentRoot::contains(std::string_view path) const {
  if (path_.empty()) return false;
  if (path == path_) return true;
  if (path_ == "/") return !path.empty() && path.front() == '/';
  // A '/' must follow the prefix, so the root "/srv/www" does not contain "/srv/www2".
  return path.size() > path_.size() && path.substr(0, path_.size()) == path_ && path[path_.size()] == '/';
}

std::string DocumentRoot::standardize(std::string_view path) {
  bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> segments;
  size_t start = 0;
  // The `<=` also processes the segment after the last slash. A trailing '/' yields one empty
  // segment, which is skipped.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(start, slash - start);
    if (segment == "..") {
      // ".." drops the previous segment. At the top of an absolute path it is discarded, so
      // "/../a" becomes "/a". A relative path keeps it, so "../a" stays "../a".
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
      } else if (!absolute) {
        segments.push_back(segment);
      }
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (auto segment : segments) {
    if (!out.empty() || absolute) out += '/';
    out += segment;
  }
  if (!out.empty()) return out;
  // An absolute path that collapses fully becomes "/". A relative one becomes ".".
  return std::string(absolute ? "/" : ".");
}

}  // namespace corvane

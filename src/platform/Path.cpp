/*
 * Works on path strings only. Each function first drops trailing slashes, keeping a lone "/", so
 * "a/b/" and "a/b" give the same results.
 */
#include "platform/Path.h"

namespace corvane::platform {
namespace {

std::string_view withoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string Path::lastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Path::deletingLastPathComponent(std::string_view path) {
  path = withoutTrailingSlashes(path);
  if (path == "/") return "/";
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  if (slash == 0) return "/";
  // Trims again so that "a//b" yields "a", not "a/".
  return std::string(withoutTrailingSlashes(path.substr(0, slash)));
}

std::string Path::pathExtension(std::string_view path) {
  std::string name = lastPathComponent(path);
  auto dot = name.rfind('.');
  // A dot at 0 means a name like ".download", which counts as having no extension.
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot + 1);
}

std::string Path::appendingPathExtension(std::string_view path, std::string_view extension) {
  std::string result(withoutTrailingSlashes(path));
  result += '.';
  result += extension;
  return result;
}

std::string Path::appendingPathComponent(std::string_view path, std::string_view component) {
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  std::string result(path);
  if (result.empty()) return std::string(component);
  if (result.back() != '/') result += '/';
  result += component;
  return result;
}

}  // namespace corvane::platform

/*
 * Works out the program's folders from XDG environment variables, the home folder and the
 * executable's location. Each query recomputes its answer on every call. The documents and
 * resources queries first consult process-wide overrides, kept under one mutex, which the setters
 * replace. Nothing here creates a folder: the functions only compose paths, and only the temporary
 * and resources lookups check that a folder exists.
 */
#include "platform/FileLocations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace corvane::platform {
namespace {

constexpr char kApplicationFolder[] = "corvane";
constexpr char kDocumentsFolder[] = "Documents";
constexpr char kInstalledResources[] = "share/corvane/resources";

struct Overrides {
  std::mutex mutex;
  std::optional<std::string> documents;
  std::optional<std::string> resources;
};

Overrides& overrides() {
  // A function-local static, built on first use, so the overrides exist before any caller reaches
  // them.
  static Overrides instance;
  return instance;
}

// An XDG variable counts only when it holds an absolute path.
std::optional<std::string> absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An unset or relative value yields nothing, so the caller's fallback applies.
  if (!value || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::string executableDirectory() {
  std::error_code error;
  // /proc/self/exe links to the running program; on failure the empty result tells the caller to
  // skip that candidate.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.parent_path().string();
}

}  // namespace

std::string FileLocations::homeDirectory() {
  if (auto home = absoluteFromEnvironment("HOME")) return *home;
  // getpwuid_r needs storage from the caller; a failed lookup, or one with no directory, falls
  // through to "/".
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir) {
    return result->pw_dir;
  }
  return "/";
}

std::string FileLocations::documentsDirectory() {
  {
    std::lock_guard lock(overrides().mutex);
    if (overrides().documents) return *overrides().documents;
  }
  return (std::filesystem::path(dataDirectory()) / kDocumentsFolder).string();
}

std::string FileLocations::dataDirectory() {
  std::filesystem::path base = absoluteFromEnvironment("XDG_DATA_HOME").value_or(homeDirectory() + "/.local/share");
  return (base / kApplicationFolder).string();
}

void FileLocations::setDocumentsDirectory(std::optional<std::string> path) {
  std::lock_guard lock(overrides().mutex);
  overrides().documents = std::move(path);
}

std::string FileLocations::configurationDirectory() {
  std::filesystem::path base = absoluteFromEnvironment("XDG_CONFIG_HOME").value_or(homeDirectory() + "/.config");
  return (base / kApplicationFolder).string();
}

std::string FileLocations::temporaryDirectory() {
  std::error_code error;
  if (auto tmp = absoluteFromEnvironment("TMPDIR"); tmp && std::filesystem::is_directory(*tmp, error)) return *tmp;
  return "/tmp";
}

std::string FileLocations::resourcesDirectory() {
  {
    std::lock_guard lock(overrides().mutex);
    if (overrides().resources) return *overrides().resources;
  }
  std::error_code error;
  std::vector<std::filesystem::path> candidates;
  if (auto exe = executableDirectory(); !exe.empty()) {
    // Takes the parent of the program's folder, e.g. /opt/x/bin gives
    // /opt/x/share/corvane/resources.
    candidates.push_back(std::filesystem::path(exe).parent_path() / kInstalledResources);
  }
  candidates.push_back(std::filesystem::path(CORVANE_INSTALL_PREFIX) / kInstalledResources);
  for (const auto& candidate : candidates) {
    if (std::filesystem::is_directory(candidate, error)) return candidate.string();
  }
  // The last resort, returned without checking that it exists.
  return CORVANE_SOURCE_RESOURCES;
}

void FileLocations::setResourcesDirectory(std::optional<std::string> path) {
  std::lock_guard lock(overrides().mutex);
  overrides().resources = std::move(path);
}

}  // namespace corvane::platform

/*
 * Keeps credentials in a tab-separated text file, one line per protection space, and rewrites the
 * whole file on every change. Each public call fetches the path first. It then holds one
 * process-wide mutex while it reads every line, edits the list in memory and writes the list back
 * through an atomic replace, so two calls in this process never interleave their read and write.
 * Lookups compare host, port, protocol and realm exactly.
 */
#include "http/PlatformCredentialStore.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"

namespace corvane {

namespace {

// One line per protection space: host, port, protocol, realm ("-" for none,
// else "+" and the text), user, password, domain ("-" or "+text"), each
// percent-escaped and separated by tabs.
struct Line {
  std::string host;
  int port = 0;
  std::string protocol;
  // None is written as "-", so a space without a realm never matches one whose realm is the empty
  // string (written "+").
  std::optional<std::string> realm;
  HttpCredentials credentials;
};

// One lock shared by the path setting and every read-modify-write of the file; being a
// function-local static, it is constructed on first use.
std::mutex& storeMutex() {
  static std::mutex mutex;
  return mutex;
}

// Empty means the default file under the data directory is used.
std::string& configuredPath() {
  static std::string path;
  return path;
}

// Bytes below 0x20, which include tab, CR and LF, and '%' itself become %XX, so no field can hold
// a tab or newline separator; a tab, for example, becomes "%09". Bytes from 0x20 up, non-ASCII
// ones included, pass through unchanged.
std::string escape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r' || c < 0x20) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two characters follow it; otherwise it is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string optionalField(const std::optional<std::string>& value) { return value ? "+" + escape(*value) : "-"; }

std::optional<std::string> readOptional(const std::string& field) {
  if (field.empty() || field[0] != '+') return std::nullopt;
  return unescape(field.substr(1));
}

// A missing or unreadable file gives an empty list, and any line that does not split into exactly
// seven fields is skipped, so one damaged line does not lose the others.
std::vector<Line> readAll(const std::string& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    std::vector<std::string> fields;
    std::stringstream ss(text);
    std::string field;
    while (std::getline(ss, field, '\t')) fields.push_back(field);
    if (fields.size() != 7) continue;
    Line line;
    line.host = unescape(fields[0]);
    // A port that is not a number reads as 0.
    line.port = std::atoi(fields[1].c_str());
    line.protocol = unescape(fields[2]);
    line.realm = readOptional(fields[3]);
    line.credentials.username = unescape(fields[4]);
    line.credentials.password = platform::SecretText(unescape(fields[5]));
    line.credentials.domain = readOptional(fields[6]);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool writeAll(const std::string& path, const std::vector<Line>& lines) {
  std::string text;
  for (const auto& l : lines) {
    text += escape(l.host) + "\t" + std::to_string(l.port) + "\t" + escape(l.protocol) + "\t" + optionalField(l.realm) +
            "\t" + escape(l.credentials.username) + "\t" + escape(l.credentials.password.view()) + "\t" +
            optionalField(l.credentials.domain) + "\n";
  }
  std::error_code ignored;
  // Errors are ignored here; if the folder still cannot be made, the atomic write fails and its
  // false is returned.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  return platform::writeFileAtomically(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool sameSpace(const Line& l, const std::string& host, int port, const std::string& protocol,
               const std::optional<std::string>& realm) {
  return l.host == host && l.port == port && l.protocol == protocol && l.realm == realm;
}

}  // namespace

std::string PlatformCredentialStore::storePath() {
  std::lock_guard lock(storeMutex());
  if (!configuredPath().empty()) return configuredPath();
  return platform::FileLocations::dataDirectory() + "/credentials";
}

void PlatformCredentialStore::setStorePath(const std::string& path) {
  std::lock_guard lock(storeMutex());
  configuredPath() = path;
}

bool PlatformCredentialStore::saveCredentials(const HttpCredentials& credentials, const std::string& host, int port,
                                              const std::string& protocol, const std::optional<std::string>& realm) {
  // The path is fetched before locking because storePath takes the same non-recursive mutex, and
  // calling it under the lock would deadlock.
  std::string path = storePath();
  std::lock_guard lock(storeMutex());
  auto lines = readAll(path);
  // Dropping every line for the space before appending keeps at most one entry per space, with the
  // newest last.
  std::erase_if(lines, [&](const Line& l) { return sameSpace(l, host, port, protocol, realm); });
  lines.push_back(Line{host, port, protocol, realm,
                       HttpCredentials{credentials.username, credentials.password.clone(), credentials.domain}});
  return writeAll(path, lines);
}

std::optional<HttpCredentials> PlatformCredentialStore::savedCredentials(const std::string& host, int port,
                                                                         const std::string& protocol,
                                                                         const std::optional<std::string>& realm) {
  std::string path = storePath();
  std::lock_guard lock(storeMutex());
  for (auto& l : readAll(path)) {
    // Only the first matching line is returned, and the file is read afresh on each call.
    if (sameSpace(l, host, port, protocol, realm)) return std::move(l.credentials);
  }
  return std::nullopt;
}

bool PlatformCredentialStore::removeCredentials(const std::string& host, int port, const std::string& protocol,
                                                const std::optional<std::string>& realm) {
  std::string path = storePath();
  std::lock_guard lock(storeMutex());
  auto lines = readAll(path);
  size_t before = lines.size();
  std::erase_if(lines, [&](const Line& l) { return sameSpace(l, host, port, protocol, realm); });
  // When nothing matched, the file is left untouched and true is returned; otherwise the result is
  // that of the rewrite.
  return before == lines.size() || writeAll(path, lines);
}

}  // namespace corvane

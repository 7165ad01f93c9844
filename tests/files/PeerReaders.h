/*
 * Each reader runs an outside program through runCommand with its standard error discarded. It
 * passes the master password through a temporary file or as a hex argument. A non-zero exit status
 * ends in nullopt. keepassxc-cli is asked twice, once to list entry paths and once to show the
 * chosen entry's password. The pykeepass and File::KeePass scripts print JSON, which findPassword
 * searches for the entry.
 */
#pragma once

// What independent programs read from a file Corvane saved: the password of
// the entry with a given title, or nullopt when the program could not read the
// file or has no such entry.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "support/TestFiles.h"

namespace corvane::test {

// Writes password.txt in the given temporary folder, with a trailing newline only when asked, and
// returns its path.
inline std::string writePasswordFile(const TempDir& dir, const std::string& password, bool newline) {
  std::string path = dir.file("password.txt");
  std::vector<uint8_t> bytes(password.begin(), password.end());
  if (newline) bytes.push_back('\n');
  writeFile(path, bytes);
  return path;
}

// Searches depth first and returns the password of the first object that has both "title" and
// "password" and whose title matches. It looks inside every member of an object and every element
// of an array.
inline std::optional<std::string> findPassword(const nlohmann::json& node, const std::string& title) {
  if (node.is_object()) {
    if (node.contains("title") && node.contains("password") && node["title"] == title) {
      return node["password"].get<std::string>();
    }
    for (const auto& [key, value] : node.items()) {
      if (auto found = findPassword(value, title)) return found;
    }
  } else if (node.is_array()) {
    for (const auto& value : node) {
      if (auto found = findPassword(value, title)) return found;
    }
  }
  return std::nullopt;
}

// keepassxc-cli (KDBX).
inline std::optional<std::string> keepassxcPassword(const std::string& db, const std::string& password,
                                                    const std::optional<std::string>& keyFile, const std::string& title) {
  TempDir dir;
  // The password file ends with a newline because keepassxc-cli reads it from standard input as a
  // typed line.
  std::string input = writePasswordFile(dir, password, true);
  std::string key = keyFile ? "-k " + shellQuote(*keyFile) + " " : "";
  // Lists every entry with its full group path; a key file, when given, is passed with -k.
  auto list = runCommand("keepassxc-cli ls -q -R -f " + key + shellQuote(db) + " < " + shellQuote(input) + " 2>/dev/null");
  if (list.status != 0) return std::nullopt;
  std::string path;
  size_t start = 0;
  while (start < list.output.size()) {
    size_t end = list.output.find('\n', start);
    std::string line = list.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A line matches when it is the title or ends in "/" plus the title; if several match, the
    // last one listed is kept.
    if (line == title || line.ends_with("/" + title)) path = line;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (path.empty()) return std::nullopt;
  // Prints only the Password attribute of the chosen entry; -s asks for the protected value itself
  // rather than a mask.
  auto shown = runCommand("keepassxc-cli show -q -s -a Password " + key + shellQuote(db) + " " + shellQuote(path) +
                          " < " + shellQuote(input) + " 2>/dev/null");
  if (shown.status != 0) return std::nullopt;
  // Removes the single newline the listing adds, so the result is the password alone.
  if (shown.output.ends_with("\n")) shown.output.pop_back();
  return shown.output;
}

// pykeepass (KDBX).
inline std::optional<std::string> pykeepassPassword(const std::string& db, const std::string& password,
                                                    const std::optional<std::string>& keyFile, const std::string& title) {
  TempDir dir;
  // No newline here, so the file holds exactly the password bytes.
  std::string input = writePasswordFile(dir, password, false);
  std::string command = "/usr/bin/python3 " + shellQuote(std::string(CORVANE_SOURCE_DIR) + "/tests/core/kdb4/pykeepass_view.py") +
                        " " + shellQuote(db) + " " + shellQuote(input);
  if (keyFile) command += " " + shellQuote(*keyFile);
  auto out = runCommand(command + " 2>/dev/null");
  if (out.status != 0) return std::nullopt;
  // Parsing without exceptions yields a discarded value on malformed output, which becomes
  // nullopt.
  auto view = nlohmann::json::parse(out.output, nullptr, false);
  if (view.is_discarded()) return std::nullopt;
  return findPassword(view, title);
}

// File::KeePass (KDB 1.x); the master password is ASCII here, so its Windows-1252 bytes are its bytes.
inline std::optional<std::string> fileKeePassPassword(const std::string& db, const std::string& password,
                                                      const std::optional<std::string>& keyFile,
                                                      const std::string& title) {
  std::string command = "perl " + shellQuote(std::string(CORVANE_SOURCE_DIR) + "/tests/core/kdb3/fkp_dump.pl") + " " +
                        shellQuote(db) + " " +
                        toHex(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  if (keyFile) command += " " + shellQuote(*keyFile);
  auto out = runCommand(command + " 2>/dev/null");
  if (out.status != 0) return std::nullopt;
  auto view = nlohmann::json::parse(out.output, nullptr, false);
  if (view.is_discarded()) return std::nullopt;
  return findPassword(view, title);
}

}  // namespace corvane::test

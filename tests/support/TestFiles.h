/*
 * Shared test helpers: the fixtures folder from the CORVANE_FIXTURES_DIR build definition,
 * whole-file binary reading and writing, hex conversion, a temporary folder removed with its
 * owner, and shell commands run through popen with single-quote escaping. readFile gives an empty
 * vector when the file can't be opened, and writeFile truncates any existing file.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::test {

inline std::filesystem::path fixturesDir() { return CORVANE_FIXTURES_DIR; }

// Skips the calling test when the shared fixtures are not beside the repository.
#define CORVANE_REQUIRE_FIXTURES()                                                              \
  do {                                                                                          \
    if (!std::filesystem::exists(::corvane::test::fixturesDir() / "manifest.json"))             \
      GTEST_SKIP() << "fixtures not found at " << ::corvane::test::fixturesDir();               \
  } while (0)

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two hex digits make one byte, so "a0ff" gives {0xa0, 0xff}. A trailing odd digit is dropped, and
// a pair starting with a non-hex character makes std::stoul throw.
inline std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lowercase, two characters per byte, high nibble first: 0xa0 gives "a0".
inline std::string toHex(const uint8_t* data, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer and creates a folder with that unique name;
    // std::string::data() is writable since C++17.
    path_ = mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs a shell command; returns its exit status and standard output.
struct CommandResult {
  int status;
  std::string output;
};
inline CommandResult runCommand(const std::string& command) {
  CommandResult result{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
  int raw = pclose(pipe);
  // The exit code when the command ended normally, and -1 when it was killed by a signal or popen
  // failed.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

// Wraps s in single quotes and turns each ' into '\'' (close, escaped quote, reopen), so it's
// becomes 'it'\''s'.
inline std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace corvane::test

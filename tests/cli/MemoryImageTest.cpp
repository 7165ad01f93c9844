// What a memory image of corvane-cli shows while a database is open and no
// value is on screen: taken from outside (/proc/PID/maps and /proc/PID/mem),
// searched for the master password and every protected value of the
// database, in UTF-8 and in UTF-16LE. Also checks, from outside, that the
// process cannot dump core and is not dumpable.
#include <gtest/gtest.h>
#include <grp.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

constexpr uid_t kNobody = 65534;
// Shorter values ("p", "1234") turn up by chance in unrelated memory.
constexpr size_t kShortestNeedle = 6;
// Larger mappings are sanitizer shadow or reservations, never the heap of a
// process this small; reading them would take hours of zero pages.
constexpr uint64_t kLargestMapping = 1ull << 30;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // its mlock does nothing
#else
constexpr bool kSanitized = false;
#endif

struct Needle {
  std::string what;   // "master password", "entry password"
  std::string utf8;
};

std::string utf16le(std::string_view utf8) {
  std::string out;
  auto put = [&out](uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  };
  for (size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    uint32_t point = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) point = (point << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (point >= 0x10000) {
      point -= 0x10000;
      put(0xD800 | (point >> 10));
      put(0xDC00 | (point & 0x3FF));
    } else {
      put(point);
    }
  }
  return out;
}

// The master password and every value the database keeps protected (entry
// passwords, protected custom strings, history included), from the fixture
// manifest; minus values too short to be told from chance and values that
// also occur in a field the database keeps in the clear (shown by design).
std::vector<Needle> secretsOf(const nlohmann::json& file) {
  std::vector<Needle> secrets{{"master password", file["password"]}};
  std::vector<std::string> plain;
  auto text = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
  std::function<void(const nlohmann::json&)> entry = [&](const nlohmann::json& e) {
    if (e.contains("strings")) {
      for (const auto& s : e["strings"]) {
        if (s["protected"].get<bool>()) secrets.push_back({"protected " + text(s["key"]), text(s["value"])});
        else plain.push_back(text(s["value"]));
      }
    } else {
      secrets.push_back({"entry password", text(e["password"])});
      for (const char* field : {"title", "username", "url", "notes"}) plain.push_back(e.contains(field) ? text(e[field]) : "");
    }
    if (e.contains("history")) {
      for (const auto& h : e["history"]) entry(h);
    }
  };
  std::function<void(const nlohmann::json&)> group = [&](const nlohmann::json& g) {
    plain.push_back(text(g["name"]));
    for (const auto& e : g["entries"]) entry(e);
    for (const auto& sub : g["groups"]) group(sub);
  };
  group(file["tree"]);
  std::vector<Needle> kept;
  std::set<std::string> seen;
  for (auto& s : secrets) {
    bool inClear = std::any_of(plain.begin(), plain.end(),
                               [&](const std::string& p) { return p.find(s.utf8) != std::string::npos; });
    if (s.utf8.size() >= kShortestNeedle && !inClear && seen.insert(s.utf8).second) kept.push_back(s);
  }
  return kept;
}

struct Mapping {
  uint64_t start = 0, end = 0;
  std::string perms, name;
};

std::vector<Mapping> mappingsOf(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<Mapping> out;
  std::string line;
  while (std::getline(maps, line)) {
    Mapping m;
    std::istringstream fields(line);
    std::string range, offset, device, inode;
    fields >> range >> m.perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, m.name);
    m.start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    m.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
    out.push_back(m);
  }
  return out;
}

struct Finding {
  std::string what, encoding, mapping;
  uint64_t address;
};

class FileHandle {
 public:
  explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Every readable mapping of the process, a page at a time where a larger read
// fails, searched for every needle in both encodings. Bytes read: `scanned`.
std::vector<Finding> searchMemory(pid_t pid, const std::vector<Needle>& needles, uint64_t& scanned) {
  struct Pattern {
    const Needle* needle;
    const char* encoding;
    std::string bytes;
  };
  std::vector<Pattern> patterns;
  size_t longest = 0;
  for (const auto& n : needles) {
    patterns.push_back({&n, "UTF-8", n.utf8});
    patterns.push_back({&n, "UTF-16LE", utf16le(n.utf8)});
    longest = std::max(longest, patterns.back().bytes.size());
  }
  FileHandle mem("/proc/" + std::to_string(pid) + "/mem");
  std::vector<Finding> found;
  scanned = 0;
  constexpr uint64_t kChunk = 1 << 20, kPage = 4096;
  for (const auto& m : mappingsOf(pid)) {
    if (m.perms[0] != 'r' || m.end - m.start > kLargestMapping || m.name == "[vvar]" || m.name == "[vsyscall]" ||
        m.name == "[vvar_vclock]")
      continue;
    std::string carry;  // the tail of the previous chunk, for a needle across the boundary
    for (uint64_t at = m.start; at < m.end;) {
      uint64_t want = std::min(kChunk, m.end - at);
      std::string block(want, '\0');
      ssize_t got = ::pread(mem.get(), block.data(), want, static_cast<off_t>(at));
      if (got <= 0 && want > kPage) want = kPage, got = ::pread(mem.get(), block.data(), want, static_cast<off_t>(at));
      if (got <= 0) {
        carry.clear();
        at += want;
        continue;
      }
      block.resize(static_cast<size_t>(got));
      scanned += block.size();
      std::string window = carry + block;
      uint64_t windowStart = at - carry.size();
      for (const auto& p : patterns) {
        for (size_t hit = window.find(p.bytes); hit != std::string::npos; hit = window.find(p.bytes, hit + 1)) {
          if (hit + p.bytes.size() <= carry.size()) continue;  // already reported with the previous chunk
          found.push_back({p.needle->what + " \"" + p.needle->utf8 + "\"", p.encoding, m.perms + " " + m.name,
                           windowStart + hit});
        }
      }
      carry = window.substr(window.size() - std::min(window.size(), longest - 1));
      at += block.size();
    }
  }
  return found;
}

// Whether this process may read the other's memory at all (a container may
// withhold the capability even from root).
bool canReadMemoryOf(pid_t pid) {
  FileHandle mem("/proc/" + std::to_string(pid) + "/mem");
  if (mem.get() < 0) return errno != EACCES && errno != EPERM;
  for (const auto& m : mappingsOf(pid)) {
    if (m.perms[0] != 'r' || m.name == "[vvar]" || m.name == "[vsyscall]" || m.name == "[vvar_vclock]") continue;
    char byte;
    if (::pread(mem.get(), &byte, 1, static_cast<off_t>(m.start)) == 1) return true;
    if (errno == EACCES || errno == EPERM) return false;
  }
  return true;
}

std::string procFile(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The soft and hard values of one line of /proc/PID/limits.
std::pair<std::string, std::string> limit(pid_t pid, const std::string& name) {
  std::istringstream lines(procFile(pid, "limits"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name, 0) != 0) continue;
    std::istringstream values(line.substr(name.size()));
    std::string soft, hard;
    values >> soft >> hard;
    return {soft, hard};
  }
  return {};
}

// Waits until the process sits in read(2) on its standard input.
bool waitsOnStdin(pid_t pid, std::chrono::seconds timeout) {
  const std::string reading = std::to_string(SYS_read) + " 0x0 ";
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (procFile(pid, "syscall").rfind(reading, 0) == 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

const nlohmann::json& manifestEntry(const std::string& name) {
  static const nlohmann::json manifest = [] {
    std::ifstream in(test::fixturesDir() / "manifest.json");
    return nlohmann::json::parse(in);
  }();
  for (const auto& f : manifest["files"]) {
    if (f["file"] == name) return f;
  }
  throw std::runtime_error("no fixture " + name);
}

// The database stays open with its listing shown; no value is on screen, so
// none may be readable anywhere in the process.
TEST(MemoryImage, OpenDatabaseShowsNoSecret) {
  CORVANE_REQUIRE_FIXTURES();
  if (::geteuid() != 0) GTEST_SKIP() << "reading the memory of a process that is not dumpable needs root";
  struct Case {
    const char* file;
    const char* shown;  // a name the listing shows once the database is open
    const char* clear;  // a value the database keeps in the clear: the search must find it
  } cases[] = {
      {"fkp-tree.kdb", "Internet/Mail/Posteo", "someone@gmail.example"},
      {"pkp-full.kdbx", "Internet/GitHub", "jürgen@posteo.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto& fixture = manifestEntry(c.file);
    auto needles = secretsOf(fixture);
    ASSERT_GE(needles.size(), 5u);

    // The child runs as nobody, so that /proc shows whether it is dumpable:
    // the files under /proc/PID (not the folder itself) of a process that is
    // not are owned by root.
    test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    std::string db = dir.file(c.file);
    std::filesystem::copy_file(test::fixturesDir() / c.file, db);
    ChildProcess child({CORVANE_CLI_PATH, "ls", "-R", "--wait", db}, ChildProcess::Stdio::Pipes, [] {
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
    });
    ASSERT_TRUE(child.started());
    child.write(fixture["password"].get<std::string>() + "\n");
    ASSERT_NE(child.readUntil(c.shown, 60s).find(c.shown), std::string::npos) << child.output();
    ASSERT_TRUE(waitsOnStdin(child.pid(), 30s)) << "the listing came, but the process does not wait";

    EXPECT_EQ(limit(child.pid(), "Max core file size"), std::make_pair(std::string("0"), std::string("0")));
    auto memlock = limit(child.pid(), "Max locked memory");
    EXPECT_EQ(memlock.first, memlock.second) << "memory-lock limit raised to the hard limit";
    struct stat procFileOwner {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(child.pid()) + "/status").c_str(), &procFileOwner), 0);
    EXPECT_EQ(procFileOwner.st_uid, 0u) << "the process is dumpable";
    if (!kSanitized && memlock.first != "0") {
      auto status = procFile(child.pid(), "status");
      auto locked = status.find("VmLck:");
      ASSERT_NE(locked, std::string::npos);
      EXPECT_GT(std::stol(status.substr(locked + 6)), 0) << "no secret page is locked";
    }

    if (!canReadMemoryOf(child.pid())) GTEST_SKIP() << "no permission to read another process's memory here";
    uint64_t scanned = 0;
    auto findings = searchMemory(child.pid(), needles, scanned);
    EXPECT_GT(scanned, 1u << 20) << "the memory image could not be read";
    for (const auto& f : findings) {
      ADD_FAILURE() << f.what << " in " << f.encoding << " at 0x" << std::hex << f.address << " (" << f.mapping << ")";
    }
    uint64_t controlScanned = 0;
    EXPECT_FALSE(searchMemory(child.pid(), {{"username", c.clear}}, controlScanned).empty())
        << "the search does not find a value held in the clear";
    std::cout << c.file << ": " << needles.size() << " values searched in " << scanned / 1024 << " KiB of memory, "
              << findings.size() << " found\n";

    child.write("\n");
    auto exit = child.wait(10s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(WIFEXITED(*exit) && WEXITSTATUS(*exit) == 0) << "status " << *exit;
  }
}

}  // namespace
}  // namespace corvane

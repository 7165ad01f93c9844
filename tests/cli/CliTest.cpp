// corvane-cli driven as a user drives it: a real process, the password on
// standard input, output and exit status checked.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "cli/JsonWriter.h"
#include "core/KdbReaderFactory.h"
#include "core/kdb4/Argon2Kdf.h"
#include "core/kdb4/Kdbx4Reader.h"
#include "core/kdb4/Kdbx4Writer.h"
#include "core/stream/WrapperNSData.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using test::shellQuote;

// Runs the real binary through a shell. printf supplies `input` plus one newline as standard
// input, which is where the password is read. TZ=UTC makes printed times end in Z. Standard error
// is merged into the output only when `withStderr` is set, otherwise discarded. Across these
// tests, status 0 is success, 1 a failed operation and 2 a usage error.
test::CommandResult cli(const std::string& args, const std::string& input, bool withStderr = false) {
  // Only the input and the binary path are quoted here; `args` is spliced in raw, so callers quote
  // any paths themselves, as fixture() does.
  std::string command = "printf '%s\\n' " + shellQuote(input) + " | TZ=UTC " + shellQuote(CORVANE_CLI_PATH) + " " +
                        args + (withStderr ? " 2>&1" : " 2>/dev/null");
  return test::runCommand(command);
}

// Returns the fixture path already shell-quoted, ready to splice into `args`.
std::string fixture(const std::string& name) { return shellQuote((test::fixturesDir() / name).string()); }

TEST(Cli, UsageAndBadArguments) {
  // Usage text goes to standard error, hence 2>&1, so that it can be searched in the output.
  auto none = test::runCommand(shellQuote(CORVANE_CLI_PATH) + " 2>&1");
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.output.find("usage:"), std::string::npos);
  EXPECT_NE(none.output.find("ls [-R]"), std::string::npos);
  // An unknown command, a missing database path, an unknown option and show without an entry path
  // all exit 2.
  EXPECT_EQ(cli("frobnicate", "").status, 2);
  EXPECT_EQ(cli("ls", "").status, 2);
  EXPECT_EQ(cli("ls --bogus x.kdb", "").status, 2);
  EXPECT_EQ(cli("show x.kdb", "").status, 2);
}

TEST(Cli, ListShowAndDump) {
  CORVANE_REQUIRE_FIXTURES();
  // Group lines end in /, so the lone / line is a group printed with an empty name.
  auto ls = cli("ls " + fixture("fkp-tree.kdb"), "Kdb1-Tree!");
  ASSERT_EQ(ls.status, 0);
  EXPECT_EQ(ls.output, "Internet/\nBanking/\n/\nBackup/\n");

  // With -R, full paths are listed: groups keep the trailing /, entries such as
  // Internet/Mail/Posteo have none.
  auto lsr = cli("ls -R " + fixture("fkp-tree.kdb"), "Kdb1-Tree!");
  ASSERT_EQ(lsr.status, 0);
  EXPECT_NE(lsr.output.find("Internet/Mail/Archive/\n"), std::string::npos);
  EXPECT_NE(lsr.output.find("Internet/Mail/Posteo\n"), std::string::npos);

  // show prints "Key: value" lines with times in UTC ISO form. The password is left out unless
  // --show-password is given.
  auto show = cli("show " + fixture("fkp-tree.kdb") + " Internet/Google", "Kdb1-Tree!");
  ASSERT_EQ(show.status, 0);
  EXPECT_NE(show.output.find("UserName: someone@gmail.example\n"), std::string::npos);
  EXPECT_NE(show.output.find("Created: 2023-05-01T08:00:00Z\n"), std::string::npos);
  EXPECT_EQ(show.output.find("g00gle!"), std::string::npos) << "password only on request";
  auto shown = cli("show --show-password " + fixture("fkp-tree.kdb") + " Internet/Google", "Kdb1-Tree!");
  EXPECT_NE(shown.output.find("Password: g00gle!\n"), std::string::npos);
  // A well-formed request naming no entry exits 1, not the usage status 2.
  EXPECT_EQ(cli("show " + fixture("fkp-tree.kdb") + " Internet/Nothing", "Kdb1-Tree!").status, 1);

  auto dump = cli("dump " + fixture("fkp-tree.kdb"), "Kdb1-Tree!");
  ASSERT_EQ(dump.status, 0);
  // Indices follow file order: groups[0] is Internet, and its entries[1] is the one with the
  // non-ASCII title and multi-line notes.
  auto doc = nlohmann::json::parse(dump.output);
  EXPECT_EQ(doc["format"], "kdb1");
  const auto& internet = doc["root"]["groups"][0];
  EXPECT_EQ(internet["name"], "Internet");
  EXPECT_EQ(internet["icon"], 1);
  EXPECT_EQ(internet["entries"][1]["title"], "Ünïcødé Tïtlé 日本語 🔑");
  EXPECT_EQ(internet["entries"][1]["notes"], "Zeile 1\nZeile 2\n行3");
  // Absent values appear as JSON null: an expiry for an entry that never expires, and notes that
  // are not valid UTF-8.
  EXPECT_TRUE(internet["entries"][0]["expires"].is_null()) << "never expires";
  EXPECT_TRUE(doc["root"]["groups"][1]["entries"][1]["notes"].is_null()) << "notes that are not UTF-8 are absent";

  auto meta = nlohmann::json::parse(cli("dump " + fixture("fkp-meta.kdb"), "Kdb1-Meta").output);
  // No listed entry may carry every trait of a meta-stream entry at once: title Meta-Info, user
  // SYSTEM, icon 0, an attachment and non-empty notes.
  for (const auto& e : meta["root"]["groups"][0]["entries"]) {
    EXPECT_FALSE(e["title"] == "Meta-Info" && e["username"] == "SYSTEM" && e["icon"] == 0 &&
                 e.contains("attachment") && !e["notes"].get<std::string>().empty())
        << "meta-stream entries are not listed";
  }
}

// Without --keyfile the key is found only under the database's name plus .key in the same folder.
// Here the copied key is renamed, so plain ls fails with 1 until --keyfile names it.
TEST(Cli, KeyFileBesideTheDatabaseOrNamed) {
  CORVANE_REQUIRE_FIXTURES();
  EXPECT_EQ(cli("ls " + fixture("fkp-keyfile.kdb"), "Kdb1-Key").status, 0);
  test::TempDir dir;
  std::filesystem::copy_file(test::fixturesDir() / "fkp-keyfile.kdb", dir.path() / "db.kdb");
  std::filesystem::copy_file(test::fixturesDir() / "fkp-keyfile.kdb.key", dir.path() / "other.key");
  EXPECT_EQ(cli("ls " + shellQuote(dir.file("db.kdb")), "Kdb1-Key").status, 1);
  EXPECT_EQ(cli("ls --keyfile " + shellQuote(dir.file("other.key")) + " " + shellQuote(dir.file("db.kdb")), "Kdb1-Key")
                .status,
            0);
}

// Each failure is exactly one line on standard error: a message, then in brackets a category and a
// code, with exit status 1.
TEST(Cli, FailuresAreOneLine) {
  CORVANE_REQUIRE_FIXTURES();
  struct Case {
    const char* file;
    const char* password;
    const char* line;
  } cases[] = {
      {"kdb1-wrong-password.kdb", "Kdb1-Tree!-wrong0", "Master password is not correct [DecryptError: DecryptError]\n"},
      {"kdb1-version-40000.kdb", "Kdb1-Tree!", "File is not supported (error code:UnsupportedVersion) [Unsupported: UnsupportedVersion]\n"},
      {"kdb1-invalid-tree.kdb", "Kdb1-Tree!",
       "Master password might not be correct (error code:InvalidTree) [InvalidData: InvalidTree]\n"},
  };
  for (const auto& c : cases) {
    auto r = cli("ls " + fixture(c.file), c.password, true);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.output, c.line) << c.file;
  }
  EXPECT_EQ(cli("ls /nonexistent/db.kdb", "x").status, 1);
}

// new creates a database holding only the group Internet and exits 1 rather than overwrite an
// existing file; the later ls shows the original password still works.
TEST(Cli, NewAndResave) {
  test::TempDir dir;
  std::string db = dir.file("new.kdb");
  ASSERT_EQ(cli("new " + shellQuote(db), "fresh-pw").status, 0);
  auto ls = cli("ls " + shellQuote(db), "fresh-pw");
  EXPECT_EQ(ls.status, 0);
  EXPECT_EQ(ls.output, "Internet/\n");
  EXPECT_EQ(cli("new " + shellQuote(db), "other").status, 1) << "an existing file is never replaced";
  EXPECT_EQ(cli("ls " + shellQuote(db), "fresh-pw").status, 0);

  auto before = test::readFile(db);
  ASSERT_EQ(cli("resave " + shellQuote(db), "fresh-pw").status, 0);
  auto after = test::readFile(db);
  // Each save draws new seeds, so identical content never gives identical bytes; byte equality
  // cannot show that a save happened.
  EXPECT_NE(before, after) << "fresh seeds on every save";
  EXPECT_EQ(cli("ls " + shellQuote(db), "fresh-pw").output, "Internet/\n");
  EXPECT_EQ(cli("resave " + shellQuote(db), "wrong").status, 1);
  // After the failed resave the bytes still equal `after`, so a wrong password writes nothing.
  EXPECT_EQ(test::readFile(db), after) << "a failed open leaves the file alone";
}

// The output is parsed back with nlohmann. The quote in the key, and the newline, control byte,
// tab and backslash in the value, must all be escaped for the parse to return the exact strings.
// The empty array must still be valid JSON.
TEST(JsonWriter, EscapesAndNests) {
  cli::JsonWriter json;
  json.beginObject();
  json.key("a\"b");
  json.value(std::string_view("line\n\x01tab\t\\"));
  json.key("list");
  json.beginArray();
  json.value(int64_t{-5});
  json.null();
  json.endArray();
  json.key("empty");
  json.beginArray();
  json.endArray();
  json.endObject();
  auto parsed = nlohmann::json::parse(json.text());
  EXPECT_EQ(parsed["a\"b"], "line\n\x01tab\t\\");
  EXPECT_EQ(parsed["list"][0], -5);
  EXPECT_TRUE(parsed["list"][1].is_null());
  EXPECT_TRUE(parsed["empty"].empty());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST(Cli, KdbxDumpResaveAndNew) {
  CORVANE_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string copy = dir.file("full.kdbx");
  std::filesystem::copy_file(test::fixturesDir() / "pkp-full.kdbx", copy);

  auto before = cli("dump " + test::shellQuote(copy), "Pkp-Full-2024");
  ASSERT_EQ(before.status, 0);
  auto doc = nlohmann::json::parse(before.output);
  EXPECT_EQ(doc["format"], "kdbx");
  // `bank` points into `doc`, which is not changed afterwards. If several entries were titled
  // Bank, the last one found would win.
  const nlohmann::json* bank = nullptr;
  for (const auto& g : doc["root"]["groups"]) {
    for (const auto& e : g["entries"]) {
      if (e["title"] == "Bank") bank = &e;
    }
  }
  ASSERT_NE(bank, nullptr);
  // String fields other than the standard ones are dumped under "fields", and an empty custom
  // value is kept as "".
  EXPECT_EQ((*bank)["fields"]["PIN"], "1234") << "other string fields are listed";
  EXPECT_EQ((*bank)["fields"]["Empty custom"], "");

  ASSERT_EQ(cli("resave " + test::shellQuote(copy), "Pkp-Full-2024").status, 0);
  auto after = cli("dump " + test::shellQuote(copy), "Pkp-Full-2024");
  ASSERT_EQ(after.status, 0);
  // Comparing the parsed documents ignores formatting, but any change in order or content fails.
  EXPECT_EQ(nlohmann::json::parse(after.output), doc) << "a KDBX save keeps order and content";

  std::string fresh = dir.file("new.kdbx");
  // --kdbx selects the format that dump reports as "kdbx".
  ASSERT_EQ(cli("new --kdbx " + test::shellQuote(fresh), "kdbx-pw").status, 0);
  auto created = nlohmann::json::parse(cli("dump " + test::shellQuote(fresh), "kdbx-pw").output);
  EXPECT_EQ(created["format"], "kdbx");
}

TEST(Cli, Kdbx4DumpResaveAndNew) {
  CORVANE_REQUIRE_FIXTURES();
  test::TempDir dir;
  std::string copy = dir.file("kdbx41.kdbx");
  std::filesystem::copy_file(test::fixturesDir() / "kdbx4" / "kxc-kdbx41.kdbx", copy);
  auto before = cli("dump " + test::shellQuote(copy), "Kxc4-Version-4.1");
  ASSERT_EQ(before.status, 0);
  auto doc = nlohmann::json::parse(before.output);
  EXPECT_EQ(doc["format"], "kdbx4");
  ASSERT_EQ(cli("resave " + test::shellQuote(copy), "Kxc4-Version-4.1").status, 0);
  auto after = cli("dump " + test::shellQuote(copy), "Kxc4-Version-4.1");
  ASSERT_EQ(after.status, 0);
  EXPECT_EQ(nlohmann::json::parse(after.output), doc) << "a KDBX 4 save keeps order and content";

  std::string fresh = dir.file("new4.kdbx");
  // --kdbx together with --kdbx4 is a usage error (2), and no file is created, so the next new at
  // the same path succeeds.
  EXPECT_EQ(cli("new --kdbx --kdbx4 " + test::shellQuote(fresh), "x").status, 2);
  ASSERT_EQ(cli("new --kdbx4 " + test::shellQuote(fresh), "kdbx4-pw").status, 0);
  auto created = nlohmann::json::parse(cli("dump " + test::shellQuote(fresh), "kdbx4-pw").output);
  EXPECT_EQ(created["format"], "kdbx4");
  // The new file's key derivation: Argon2id, 64 MiB, 2 lanes, as its header says.
  auto data = WrapperNSData::initWithContentsOfMappedFile(fresh);
  // The file is opened with the library itself, not the CLI, to read the key-derivation settings
  // from its header.
  auto reader = KdbReaderFactory::newKdbReader(*data);
  reader->load(*data, platform::SecretText("kdbx4-pw"), std::nullopt);
  // The static_cast depends on the factory returning a Kdbx4Reader for this file, which the
  // "kdbx4" format check above shows.
  const auto& settings = static_cast<const Kdbx4Reader&>(*reader).settings();
  const auto* argon2 = dynamic_cast<const Argon2Kdf*>(settings.kdf.get());
  ASSERT_NE(argon2, nullptr);
  EXPECT_EQ(argon2->variant(), Argon2Kdf::Variant::ID);
  // 64u << 20 is 67108864 bytes, that is 64 MiB.
  EXPECT_EQ(argon2->memoryBytes(), 64u << 20);
  EXPECT_EQ(argon2->parallelism(), 2u);
  // The test requires only a lower bound on iterations, not an exact count.
  EXPECT_GE(argon2->iterations(), Kdbx4Writer::kNewMinimumIterations);
  EXPECT_EQ(settings.version, Kdbx4Header::kVersion4);
}

}  // namespace
}  // namespace corvane

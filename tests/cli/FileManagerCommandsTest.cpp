// The commands on the file manager: files, import, remote, and database
// commands that open a bare name of the documents folder through it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "files/FilesTestSupport.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::shellQuote;

// Runs the tool with its configuration and data folders inside `home`.
test::CommandResult tool(const test::TempDir& home, const std::string& args, const std::string& input = "",
                         bool withStderr = false) {
  // XDG_CONFIG_HOME and XDG_DATA_HOME point inside `home`, so configuration, the catalogue and the
  // default documents folder stay in the temporary directory.
  std::string env = "XDG_CONFIG_HOME=" + shellQuote(home.file("config")) + " XDG_DATA_HOME=" + shellQuote(home.file("data")) +
                    " TZ=UTC ";
  // printf '%s' adds no newline, so callers end each line themselves and can feed several lines,
  // such as a database password followed by a server password.
  return test::runCommand("printf '%s' " + shellQuote(input) + " | " + env + shellQuote(CORVANE_CLI_PATH) + " " + args +
                          (withStderr ? " 2>&1" : " 2>/dev/null"));
}

// The output's lines split at tabs.
std::vector<std::vector<std::string>> fields(const std::string& output) {
  // Splits at newlines, then at tabs. Text after the last newline is dropped, and an empty line
  // becomes {""}; for example "a\tb\nc\n" gives {{"a","b"},{"c"}}.
  std::vector<std::vector<std::string>> lines;
  std::string line;
  for (char c : output) {
    if (c == '\n') {
      std::vector<std::string> cells{""};
      for (char d : line) {
        if (d == '\t') cells.emplace_back();
        else cells.back() += d;
      }
      lines.push_back(cells);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

std::string fixture(const std::string& name) { return shellQuote((test::fixturesDir() / name).string()); }

// import copies each file byte for byte into the documents folder. files prints one tab-separated
// line per database: name, format, modification time, a count and a sync state.
TEST(FileManagerCommands, ImportListAndSaveByName) {
  CORVANE_REQUIRE_FIXTURES();
  test::TempDir home;
  const std::string docs = home.file("docs");
  const std::string opt = "--documents " + shellQuote(docs) + " ";

  auto imported = tool(home, "import " + opt + fixture("fkp-tree.kdb") + " " + fixture("pkp-full.kdbx"));
  ASSERT_EQ(imported.status, 0);
  EXPECT_EQ(imported.output, "imported fkp-tree.kdb\nimported pkp-full.kdbx\n");
  EXPECT_EQ(test::readFile(docs + "/fkp-tree.kdb"), test::readFile(test::fixturesDir() / "fkp-tree.kdb"));

  auto listed = tool(home, "files " + opt);
  ASSERT_EQ(listed.status, 0);
  auto lines = fields(listed.output);
  ASSERT_EQ(lines.size(), 2u) << listed.output;
  // The time cell is compared with itself here; it is checked against stat below.
  EXPECT_EQ(lines[0], (std::vector<std::string>{"fkp-tree.kdb", "kdb1", lines[0][2], "0", "not synchronized"}));
  EXPECT_EQ(lines[1], (std::vector<std::string>{"pkp-full.kdbx", "kdbx3", lines[1][2], "0", "not synchronized"}));
  struct stat st {};
  ASSERT_EQ(::stat((docs + "/fkp-tree.kdb").c_str(), &st), 0);
  std::time_t t = st.st_mtime;
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M", std::gmtime(&t));
  // Built like the tool's output: minutes precision, in UTC because of gmtime and TZ=UTC.
  EXPECT_EQ(lines[0][2], expected) << "modification time, UTC here";

  // A bare name of the folder opens through the file manager; its save counts.
  EXPECT_EQ(tool(home, "ls " + opt + "fkp-tree.kdb", "Kdb1-Tree!\n").output, "Internet/\nBanking/\n/\nBackup/\n");
  // Two resaves by bare name raise pkp-full.kdbx's fourth column from 0 to 2.
  ASSERT_EQ(tool(home, "resave " + opt + "pkp-full.kdbx", "Pkp-Full-2024\n").status, 0);
  ASSERT_EQ(tool(home, "resave " + opt + "pkp-full.kdbx", "Pkp-Full-2024\n").status, 0);
  EXPECT_NE(tool(home, "files " + opt).output.find("pkp-full.kdbx\tkdbx3\t"), std::string::npos);
  EXPECT_NE(tool(home, "files " + opt).output.find("\t2\tnot synchronized\n"), std::string::npos);

  // Paths work as before and do not touch the catalogue.
  fs::copy_file(test::fixturesDir() / "fkp-tree.kdb", home.file("elsewhere.kdb"));
  // An argument that is a path opens the file directly, and the catalogue gains no line for it.
  EXPECT_EQ(tool(home, "resave " + opt + shellQuote(home.file("elsewhere.kdb")), "Kdb1-Tree!\n").status, 0);
  EXPECT_EQ(tool(home, "files " + opt).output.find("elsewhere"), std::string::npos);

  // The default documents folder is used without the option.
  fs::create_directories(home.file("data/corvane/Documents"));
  // Without --documents the folder is XDG_DATA_HOME/corvane/Documents, here
  // home/data/corvane/Documents.
  fs::copy_file(test::fixturesDir() / "fkp-tree.kdb", home.file("data/corvane/Documents/mine.kdb"));
  EXPECT_EQ(tool(home, "ls mine.kdb", "Kdb1-Tree!\n").status, 0);
  EXPECT_NE(tool(home, "files").output.find("mine.kdb\tkdb1"), std::string::npos);
}

// new with a bare name creates the file in the documents folder. Each flag string carries its own
// trailing space, and the empty flag gives kdb1.
TEST(FileManagerCommands, NewInTheDocumentsFolderInEachFormat) {
  test::TempDir home;
  const std::string opt = "--documents " + shellQuote(home.file("docs")) + " ";
  const struct {
    const char* flag;
    const char* name;
    const char* format;
  } cases[] = {{"", "one.kdb", "kdb1"}, {"--kdbx ", "three.kdbx", "kdbx3"}, {"--kdbx4 ", "four.kdbx", "kdbx4"}};
  for (const auto& c : cases) {
    ASSERT_EQ(tool(home, std::string("new ") + c.flag + opt + c.name, "new-pw\n").status, 0) << c.name;
    EXPECT_NE(tool(home, "files " + opt).output.find(std::string(c.name) + "\t" + c.format + "\t"), std::string::npos)
        << c.name;
    EXPECT_EQ(tool(home, "ls " + opt + c.name, "new-pw\n").status, 0) << c.name;
  }
}

// import exits 1 when any source is refused and reports each refusal. Plain text is refused as
// UnsupportedVersion and a leading dot as HiddenName. Both sources stay in place and nothing is
// copied.
TEST(FileManagerCommands, ImportRefusesWhatIsNoDatabaseAndKeepsSources) {
  CORVANE_REQUIRE_FIXTURES();
  test::TempDir home;
  const std::string docs = home.file("docs");
  test::writeFile(home.file("notes.kdb"), {'n', 'o', 't', 'e', 's', ' ', 'o', 'n', 'l', 'y'});
  fs::copy_file(test::fixturesDir() / "fkp-tree.kdb", home.file(".hidden.kdb"));
  auto refused = tool(home, "import --documents " + shellQuote(docs) + " " + shellQuote(home.file("notes.kdb")) + " " +
                                shellQuote(home.file(".hidden.kdb")),
                      "", true);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("Unsupported: UnsupportedVersion"), std::string::npos) << refused.output;
  EXPECT_NE(refused.output.find("InvalidName: HiddenName"), std::string::npos) << refused.output;
  EXPECT_TRUE(fs::exists(home.file("notes.kdb")));
  EXPECT_TRUE(fs::exists(home.file(".hidden.kdb")));
  EXPECT_FALSE(fs::exists(docs + "/notes.kdb"));
  // import with no file to import is a usage error.
  EXPECT_EQ(tool(home, "import", "").status, 2);
}

// remote add maps a name to a URL, with optional user and domain. remote ls prints one
// tab-separated line per remote, here in name order although open.kdbx was added first.
TEST(FileManagerCommands, RemoteTableAndRemoteOpen) {
  CORVANE_REQUIRE_FIXTURES();
  test::TempDir home;
  test::TempDir served;
  fs::copy_file(test::fixturesDir() / "pkp-nocompress.kdbx", served.file("db.kdbx"));
  test::RemoteServer server(served.path().string());
  ASSERT_GT(server.port(), 0);
  const std::string opt = "--documents " + shellQuote(home.file("docs")) + " ";

  EXPECT_EQ(tool(home, "remote add " + opt + "open.kdbx " + shellQuote(server.url("/files/db.kdbx"))).status, 0);
  EXPECT_EQ(tool(home, "remote add " + opt + "locked.kdbx " + shellQuote(server.url("/auth/db.kdbx")) +
                           " --user user --domain WORK")
                .status,
            0);
  // A file: URL is refused, and so is a name without an extension, both with status 1.
  EXPECT_EQ(tool(home, "remote add " + opt + "bad.kdbx file:///etc/passwd").status, 1);
  EXPECT_EQ(tool(home, "remote add " + opt + "noextension " + shellQuote(server.url("/x"))).status, 1);
  EXPECT_EQ(tool(home, "remote ls " + opt).output,
            "locked.kdbx\t" + server.url("/auth/db.kdbx") + "\tuser=user\tdomain=WORK\nopen.kdbx\t" +
                server.url("/files/db.kdbx") + "\n");

  EXPECT_EQ(tool(home, "ls --remote " + opt + "open.kdbx", "No-Gzip-1\n").status, 0);
  // Standard input carries two lines. Changing only the second from wrong to secret turns the
  // authentication error into success, so the second line is the server password.
  auto denied = tool(home, "ls --remote " + opt + "locked.kdbx", "No-Gzip-1\nwrong\n", true);
  EXPECT_EQ(denied.status, 1);
  EXPECT_NE(denied.output.find("RemoteAuthenticationError"), std::string::npos) << denied.output;
  EXPECT_EQ(tool(home, "ls --remote " + opt + "locked.kdbx", "No-Gzip-1\nsecret\n").status, 0);
  // A name that was never added exits 1.
  EXPECT_EQ(tool(home, "ls --remote " + opt + "missing.kdbx", "x\n").status, 1);

  EXPECT_EQ(tool(home, "remote rm " + opt + "open.kdbx").status, 0);
  // Removing a name a second time fails, because it is already gone.
  EXPECT_EQ(tool(home, "remote rm " + opt + "open.kdbx").status, 1);
  EXPECT_EQ(tool(home, "remote ls " + opt).output.find("open.kdbx"), std::string::npos);
  // An unknown remote subcommand is a usage error.
  EXPECT_EQ(tool(home, "remote frobnicate").status, 2);
}

}  // namespace
}  // namespace corvane

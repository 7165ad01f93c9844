// corvane-cli serve as its own process: real browsers, large transfers and
// the server's measured memory.
#include "WebTestSupport.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

#ifdef CORVANE_CLI_PATH
constexpr const char* kCli = CORVANE_CLI_PATH;
#else
// Without a configured path kCli is empty, which fs::exists rejects, so SetUp stops every test
// with its message.
constexpr const char* kCli = "";
#endif

// The serve command, started on a free port of a fresh documents folder.
class ServeProcess {
 public:
  // Port 0 lets the server pick a free port; the constructor rereads the output file every 10 ms
  // for up to 10 s until it holds the Ctrl-C prompt and a loopback URL, and stops early once
  // child_.poll() is true, leaving port_ at 0 for the tests to assert on.
  explicit ServeProcess(const fs::path& documents)
      : output_(scratch_.path() / "serve.out"),
        child_({kCli, "serve", "--port", "0", "--documents", documents.string()}, output_) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const std::string loopback = "http://127.0.0.1:";
    while (std::chrono::steady_clock::now() < deadline && !child_.poll()) {
      std::string text = test::readText(output_);
      size_t at = text.find(loopback);
      if (text.find("Press Ctrl-C") != std::string::npos && at != std::string::npos) {
        port_ = static_cast<uint16_t>(std::stoi(text.substr(at + loopback.size())));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  uint16_t port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  test::ChildProcess& child() { return child_; }
  std::string output() const { return test::readText(output_); }

 private:
  // Declaration order is initialisation order: scratch_ must exist before output_ names a file in
  // it, and output_ must be set before child_ is given it.
  test::TempDir scratch_;
  fs::path output_;
  test::ChildProcess child_;
  uint16_t port_ = 0;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kCli)) << "corvane-cli not built: " << kCli; }
  test::TempDir documents_;
  test::TempDir local_;
};

TEST_F(EndToEndTest, ServeStopsCleanlyOnSignals) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    ServeProcess serve(documents_.path());
    ASSERT_NE(serve.port(), 0) << serve.output();
    auto listing = test::runProgram({"curl", "-s", "-S", "--max-time", "10", serve.url("/")});
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_NE(listing.output.find("KeePass Files from Corvane Server"), std::string::npos);
    ::kill(serve.child().pid(), signal);
    EXPECT_EQ(serve.child().wait(10), 0);
    EXPECT_NE(serve.output().find("Stopped."), std::string::npos);
  }
}

TEST_F(EndToEndTest, ServeRefusesBadArguments) {
  // 70000 is above the largest TCP port, 65535, and exit code 2 is expected for it.
  auto result = test::runProgram({kCli, "serve", "--port", "70000"});
  EXPECT_EQ(result.exitCode, 2);
}

TEST_F(EndToEndTest, ChromiumUploadsThroughTheForm) {
  fs::path script = fs::path(CORVANE_SOURCE_DIR) / "tests/webserver/browser_upload.mjs";
  ASSERT_TRUE(fs::exists(fs::path(CORVANE_SOURCE_DIR) / "tests/webserver/node_modules/playwright-core"))
      << "run scripts/setup.sh (scripts/setup.d/webserver.sh installs the browser driver)";
  test::writeText(documents_.path() / "existing.kdb", "already here");
  ServeProcess serve(documents_.path());
  ASSERT_NE(serve.port(), 0) << serve.output();

  fs::path chosen = local_.path() / "From Desktop.kdbx";
  auto data = test::randomBytes(300000, 77);  // several body chunks
  test::writeBytes(chosen, data);
  auto result = test::runProgram({"node", script.string(), serve.url("/"), chosen.string()}, 90);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("title: Files from Corvane Server\n"), std::string::npos) << result.output;
  // Listed names are matched between newlines so each must be a whole line, not part of a longer
  // name.
  std::string listed = result.output.substr(result.output.find("listed:\n"));
  EXPECT_NE(listed.find("\nFrom Desktop.kdbx\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("\nexisting.kdb\n"), std::string::npos) << listed;
  EXPECT_EQ(test::readBytes(documents_.path() / "From Desktop.kdbx"), data);
}

TEST_F(EndToEndTest, LargeTransfersInBoundedMemory) {
  // 256 << 20 is 268435456 bytes, and the 65536 kB peak limit is a quarter of that, so holding a
  // whole file in memory would fail the test.
  constexpr uint64_t kSize = 256ull << 20;
  // One chunk per connection: far below the size of what passes through.
  constexpr long kPeakLimitKilobytes = 64 * 1024;
  fs::path big = documents_.path() / "big.kdbx";
  test::writeLargeFile(big, kSize, 5);
  // Under AddressSanitizer freed chunks wait in a quarantine of 256 MB, which
  // would be counted as the server's own; keep it small for this child.
  const char* inherited = std::getenv("ASAN_OPTIONS");
  // Inherited options are kept and joined with ':', e.g. "detect_leaks=0" becomes
  // "detect_leaks=0:quarantine_size_mb=4".
  std::string previous = inherited ? inherited : "";
  ::setenv("ASAN_OPTIONS", (previous + (previous.empty() ? "" : ":") + "quarantine_size_mb=4").c_str(), 1);
  ServeProcess serve(documents_.path());
  // The old value is put back once the server runs, so programs started later in the test see the
  // environment they inherited.
  if (inherited) {
    ::setenv("ASAN_OPTIONS", previous.c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
  ASSERT_NE(serve.port(), 0) << serve.output();

  fs::path downloaded = local_.path() / "downloaded";
  // curl gives up after 50 s (--max-time), so a stalled server yields a nonzero exit code.
  auto down = test::runProgram({"curl", "-s", "-S", "--max-time", "50", "-o", downloaded.string(), serve.url("/big.kdbx")}, 60);
  ASSERT_EQ(down.exitCode, 0);
  EXPECT_TRUE(test::sameFileContents(big, downloaded));

  // The downloaded copy is posted as a multipart form under the name uploaded.kdbx together with a
  // button=Submit field, then compared with the original.
  auto up = test::runProgram({"curl", "-s", "-S", "--max-time", "50", "-o", "/dev/null", "-F",
                              "file=@" + downloaded.string() + ";filename=uploaded.kdbx", "-F", "button=Submit",
                              serve.url("/")},
                             60);
  ASSERT_EQ(up.exitCode, 0);
  EXPECT_TRUE(test::sameFileContents(big, documents_.path() / "uploaded.kdbx"));

  // Read after both transfers, so the peak covers the download and the upload.
  long peak = test::peakResidentKilobytes(serve.child().pid());
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, kPeakLimitKilobytes) << "server peak RSS " << peak << " kB";
  std::cout << "server peak RSS after 2 x 256 MB: " << peak << " kB\n";
}

}  // namespace
}  // namespace corvane

// corvane-cli dropbox link|unlink|status|sync against the stand-in service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "SubstituteServer.h"

namespace corvane::test {
namespace {

// A status of -1 means the CLI did not exit normally, or the pipes could not be made.
struct CliResult {
  int status = -1;
  std::string out, err;
};

// Runs corvane-cli with the given words, environment additions and standard input.
CliResult runCli(const std::vector<std::string>& words, const std::map<std::string, std::string>& env,
                 const std::string& input) {
  // CORVANE_BINARY_DIR comes from the build, so the test runs the CLI built alongside it.
  const std::string program = std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane-cli";
  int in[2], out[2], err[2];
  // If any pipe fails, a default CliResult is returned, with status -1 and empty output.
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // Both ends of every pipe are closed after dup2. A write end left open in the child would keep
    // the parent from ever reading end-of-file on it.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // These variables are added on top of the inherited environment, and the 1 overwrites any
    // variable already there.
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Status 127 reports a failed execv, so no second copy of the test process runs on.
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  // The parent closes its write ends of the output pipes, so a read returns 0 once the child and
  // its descendants close theirs.
  close(err[1]);
  if (!input.empty()) (void)!write(in[1], input.data(), input.size());
  // Closing the input pipe gives the CLI end-of-file after the given input, so a prompt reading a
  // line does not wait forever.
  close(in[1]);
  CliResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Standard output and standard error are read together, so neither pipe fills up and blocks the
  // child while the other is being read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0 && std::chrono::steady_clock::now() < deadline) {
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed stream has fd -1, which poll ignores. POLLHUP is also handled so that end-of-file
      // is read and counted.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // A read of 0 (end of file) or an error closes that stream; open counts the streams still to
      // be drained, from 2 down to 0.
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  // After the 60-second deadline the child is killed, so the waitpid below cannot block.
  if (open > 0) kill(child, SIGKILL);
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal, including the SIGKILL above, reports -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class DropboxCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running());
    // The test is skipped rather than failed when the CLI was not built.
    if (!std::filesystem::exists(std::string(CORVANE_BINARY_DIR) + "/src/cli/corvane-cli")) {
      GTEST_SKIP() << "corvane-cli is not built";
    }
    server.addAccount("cli@example.com", "cli password");
    server.makeFolder("/Crypted");
    std::filesystem::create_directories(home.file("docs"));
    auto c = server.configuration();
    // Config, data and HOME point into the scratch folder, so the link the CLI stores lives there
    // and carries over between runs in one test. The host, key and CA settings point the CLI at
    // SubstituteServer, and the caFile optional is dereferenced, so the configuration must carry
    // one.
    env = {{"XDG_CONFIG_HOME", home.file("config")},
           {"XDG_DATA_HOME", home.file("data")},
           {"HOME", home.path()},
           {"CORVANE_DROPBOX_API_HOST", c.apiHost},
           {"CORVANE_DROPBOX_CONTENT_HOST", c.contentHost},
           {"CORVANE_DROPBOX_CONSUMER_KEY", c.consumerKey},
           {"CORVANE_DROPBOX_CONSUMER_SECRET", c.consumerSecret},
           {"CORVANE_DROPBOX_CA_FILE", *c.caFile}};
  }
  CliResult cli(const std::vector<std::string>& words, const std::string& input = "") {
    return runCli(words, env, input);
  }

  SubstituteServer server;
  ScratchFolder home;
  std::map<std::string, std::string> env;
};

TEST_F(DropboxCliTest, LinkSyncStatusUnlink) {
  // The password is read from standard input, one line per prompt.
  auto wrong = cli({"dropbox", "link", "--email", "cli@example.com"}, "not it\n");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.err, "Unable to Login: Unauthorized\n");
  // Only the first line of the status output is compared.
  EXPECT_EQ(cli({"dropbox", "status"}).out.substr(0, 11), "not linked\n");

  auto linked = cli({"dropbox", "link", "--email", "cli@example.com"}, "cli password\n");
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_EQ(linked.out, "linked\n");
  EXPECT_EQ(cli({"dropbox", "status"}).out.substr(0, 7), "linked\n");

  const std::string docs = home.file("docs");
  // This is the server file's first revision, reported below as r1.
  server.write("/Crypted/remote.kdb", "from the server");
  auto pass = cli({"dropbox", "sync", "--documents", docs});
  ASSERT_EQ(pass.status, 0) << pass.err;
  EXPECT_EQ(pass.out,
            "download remote.kdb (r1, New file detected or erase locally)\n"
            "downloaded remote.kdb (r1)\n");
  EXPECT_EQ(readFile(docs + "/remote.kdb"), "from the server");

  server.write("/Crypted/remote.kdb", "changed elsewhere");
  // The failed run sees a 500 on GET /files/. The retry below succeeds without clearing this, so
  // it does not outlast that run.
  server.fault("GET", "/files/", R"({"status": 500})");
  auto failed = cli({"dropbox", "sync", "--documents", docs});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.out.find("download failed remote.kdb"), std::string::npos) << failed.out;
  // A failed download leaves the earlier local copy untouched.
  EXPECT_EQ(readFile(docs + "/remote.kdb"), "from the server");

  // The catalogue of the folder survives between runs: the retry knows the base revision.
  auto retry = cli({"dropbox", "sync", "--documents", docs});
  EXPECT_EQ(retry.status, 0);
  // The second write raised the server revision to r2. It is taken as newer only because r1 was
  // kept as the base between runs.
  EXPECT_NE(retry.out.find("download remote.kdb (r2, Server file is newer)"), std::string::npos) << retry.out;
  EXPECT_EQ(readFile(docs + "/remote.kdb"), "changed elsewhere");

  auto unlinked = cli({"dropbox", "unlink", "--documents", docs});
  EXPECT_EQ(unlinked.status, 0);
  // Sync refuses with status 1 once unlinked; an unknown subcommand such as frobnicate exits with
  // 2.
  EXPECT_EQ(cli({"dropbox", "sync", "--documents", docs}).status, 1);
  EXPECT_EQ(cli({"dropbox", "frobnicate"}).status, 2);
}

}  // namespace
}  // namespace corvane::test

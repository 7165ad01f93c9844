// Authentication for protected paths and the Bonjour publication.
#include "WebTestSupport.h"
#include "platform/Log.h"
#include "webserver/HTTPServer.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Everything below "/private/" needs alice's password.
class DigestConnection : public HTTPConnection {
 public:
  using HTTPConnection::HTTPConnection;
  // rfind at position 0 is a prefix test: "/private/vault.kdb" is protected, while "/open.kdb" and
  // "/private" without the trailing slash are not.
  bool isPasswordProtected(const std::string& path) override { return path.rfind("/private/", 0) == 0; }
  // Only alice has a stored password. Every other user gets nullopt.
  std::optional<std::string> passwordForUser(const std::string& user) override {
    if (user == "alice") return "secret";
    return std::nullopt;
  }
};

class BasicConnection : public DigestConnection {
 public:
  using DigestConnection::DigestConnection;
  // Same protected paths and password as DigestConnection; only the challenge scheme changes to
  // Basic.
  bool useDigestAccessAuthentication() override { return false; }
};

struct CurlAnswer {
  int status = 0;
  std::string challenge;
  std::string body;
};

// With -D -, curl writes each response head to stdout ahead of the body, and -s -S keeps it quiet
// apart from errors. The fixed options are put in front of the caller's arguments.
CurlAnswer curl(std::vector<std::string> args) {
  args.insert(args.begin(), {"curl", "-s", "-S", "--max-time", "20", "-D", "-"});
  auto result = test::runProgram(args);
  EXPECT_EQ(result.exitCode, 0);
  CurlAnswer answer;
  // With --digest curl's output holds the 401 first and then the final answer.
  size_t last = result.output.rfind("HTTP/1.1 ");
  if (last == std::string::npos) return answer;
  // 9 is the length of "HTTP/1.1 ", so the next three characters are the status code of the last
  // response.
  answer.status = std::stoi(result.output.substr(last + 9, 3));
  size_t challenge = result.output.find("WWW-Authenticate: ", last);
  // The search starts at the last status line, so a final 200 carries no challenge even when an
  // earlier 401 had one. 18 is the length of "WWW-Authenticate: ", and the value runs to the end
  // of that header line.
  if (challenge != std::string::npos)
    answer.challenge = result.output.substr(challenge + 18, result.output.find("\r\n", challenge) - challenge - 18);
  // The body starts after the blank line that ends the last head.
  answer.body = result.output.substr(result.output.find("\r\n\r\n", last) + 4);
  return answer;
}

template <class Connection>
class AuthenticationTest : public ::testing::Test {
 protected:
  // The root holds a protected file under private/ and an open one, and the server uses the
  // fixture's Connection type. start() must succeed before url() can read the port.
  void SetUp() override {
    fs::create_directory(root_.path() / "private");
    test::writeText(root_.path() / "private/vault.kdb", "vault");
    test::writeText(root_.path() / "open.kdb", "open");
    server_.setDocumentRoot(root_.str());
    server_.setConnectionClass<Connection>();
    ASSERT_TRUE(server_.start());
  }
  // The port is only known after start(), since the fixture never sets one.
  std::string url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server_.port()) + path; }

  test::TempDir root_;
  HTTPServer server_;
};

using DigestAuthenticationTest = AuthenticationTest<DigestConnection>;
using BasicAuthenticationTest = AuthenticationTest<BasicConnection>;

TEST_F(DigestAuthenticationTest, ChallengesAndChecksTheDigest) {
  CurlAnswer anonymous = curl({url("/private/vault.kdb")});
  EXPECT_EQ(anonymous.status, 401);
  // Only the start of the challenge is fixed: realm, qop and the opening quote of the nonce. The
  // nonce value itself varies.
  EXPECT_EQ(anonymous.challenge.rfind("Digest realm=\"defaultRealm@host.com\", qop=\"auth\", nonce=\"", 0), 0u)
      << anonymous.challenge;

  CurlAnswer good = curl({"--digest", "-u", "alice:secret", url("/private/vault.kdb")});
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(good.body, "vault");
  EXPECT_EQ(curl({"--digest", "-u", "alice:wrong", url("/private/vault.kdb")}).status, 401);
  // A path outside /private/ is served with no credentials at all.
  EXPECT_EQ(curl({url("/open.kdb")}).body, "open");
}

TEST_F(BasicAuthenticationTest, ChallengesAndChecksThePassword) {
  CurlAnswer anonymous = curl({url("/private/vault.kdb")});
  EXPECT_EQ(anonymous.status, 401);
  EXPECT_EQ(anonymous.challenge, "Basic realm=\"defaultRealm@host.com\"");
  CurlAnswer good = curl({"--basic", "-u", "alice:secret", url("/private/vault.kdb")});
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(good.body, "vault");
  EXPECT_EQ(curl({"--basic", "-u", "alice:wrong", url("/private/vault.kdb")}).status, 401);
  // A user without a stored password passes with any password.
  EXPECT_EQ(curl({"--basic", "-u", "bob:anything", url("/private/vault.kdb")}).status, 200);
}

TEST(HTTPServerPublication, ServesWhetherOrNotBonjourPublishes) {
  std::vector<std::string> lines;
  // Every log line is collected from here on. The sink is reset at the end so later tests do not
  // write into this vector.
  platform::setLogSink([&](std::string_view line) { lines.emplace_back(line); });
  test::TempDir root;
  test::writeText(root.path() / "a.kdb", "a");
  {
    HTTPServer server;
    server.setDocumentRoot(root.str());
    server.setType("_http._tcp.");
    server.setName("Corvane Server");
    ASSERT_TRUE(server.start());
    // Both outcomes name the domain local. together with the type and name set above. Either one
    // passes, since publication may fail on a machine without Bonjour.
    std::string published = "Bonjour Service Published: domain(local.) type(_http._tcp.) name(Corvane Server)";
    std::string failed = "Failed to Publish Service: domain(local.) type(_http._tcp.) name(Corvane Server)";
    auto outcome = [&] {
      return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l == published || l == failed; });
    };
    // Turns the run loop for up to 5 seconds until one of the two outcome lines has been logged.
    platform::RunLoop::current().runUntil([&] { return outcome() != lines.end(); }, 5);
    ASSERT_NE(outcome(), lines.end()) << "no publication outcome was logged";
    // A failed publication must be followed directly by a line that begins with "Error Dict: ".
    if (*outcome() == failed) {
      auto next = outcome() + 1;
      ASSERT_NE(next, lines.end());
      EXPECT_EQ(next->rfind("Error Dict: ", 0), 0u);
    }
    // The file is served whatever the publication outcome was.
    auto result = test::runProgram({"curl", "-s", "--max-time", "10",
                                    "http://127.0.0.1:" + std::to_string(server.port()) + "/a.kdb"});
    EXPECT_EQ(result.output, "a");
    server.stop();
    // A stopped server starts again on the port it had.
    uint16_t port = server.port();
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.port(), port);
  }
  platform::setLogSink({});
  // The first line logged after the sink was set must be the start message.
  EXPECT_EQ(lines.front().rfind("Started HTTP server on port ", 0), 0u);
}

}  // namespace
}  // namespace corvane

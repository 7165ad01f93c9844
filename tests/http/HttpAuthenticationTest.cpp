// Challenges answered against real servers: Apache's mod_auth_digest,
// squid asking for proxy credentials, and an NTLM server (checked against
// curl's own NTLM in the first test).
#include <gtest/gtest.h>

#include <cstdlib>

#include "PeerServers.h"
#include "http/HttpRequest.h"

namespace corvane {
namespace {

using test::ApacheDigestServer;
using test::NginxServer;
using test::NtlmServer;
using test::SquidProxy;

// Clears stored session credentials and persistent connections, so the next request starts with
// nothing stored and on a new connection.
void resetClient() {
  HttpRequest::clearSession();
  HttpRequest::expirePersistentConnections();
}

// Digest credentials answer Apache's challenge and are stored with their authentication object.
// That object answers the next request without a challenge. A wrong password is refused and
// nothing stays stored.
TEST(DigestAuthenticationAgainstApache, ChallengeAnsweredStoredAndRejectedCredentialsRemoved) {
  ApacheDigestServer server;
  if (!server.start()) GTEST_SKIP() << "apache2 with mod_auth_digest could not be started";
  resetClient();
  HttpRequest request(server.url("/digest/secret.txt"));
  request.setUsername(ApacheDigestServer::kUser);
  request.setPassword(ApacheDigestServer::kPassword);
  // Runs the request on the calling thread and returns when it has finished.
  request.startSynchronous();
  ASSERT_FALSE(request.error()) << request.error()->localizedDescription();
  EXPECT_EQ(request.responseStatusCode(), 200);
  EXPECT_EQ(request.responseString(), "digest secret\n");
  EXPECT_EQ(request.authenticationScheme(), "Digest");
  EXPECT_EQ(request.authenticationRealm(), ApacheDigestServer::kRealm);
  // Exactly one record is stored, for the Digest scheme.
  auto records = HttpRequest::sessionCredentialsStore().records();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(records[0].authentication);  // applied through the stored object next time
  EXPECT_EQ(records[0].scheme, "Digest");

  // The next request presents Digest at once through the stored object.
  HttpRequest again(server.url("/digest/secret.txt"));
  again.startSynchronous();
  EXPECT_EQ(again.responseStatusCode(), 200);
  // A retry count of 0 means no challenge was answered this time.
  EXPECT_EQ(again.authenticationRetryCount(), 0);

  // Wrong password: challenged, tried once, rejected, removed, code 3 with 401.
  resetClient();
  HttpRequest wrong(server.url("/digest/secret.txt"));
  wrong.setUsername(ApacheDigestServer::kUser);
  wrong.setPassword("not it");
  wrong.startSynchronous();
  ASSERT_TRUE(wrong.error());
  EXPECT_EQ(wrong.error()->code(), kAuthenticationErrorType);
  EXPECT_EQ(wrong.responseStatusCode(), 401);
  EXPECT_TRUE(HttpRequest::sessionCredentialsStore().records().empty());

  // The server logs each request it received; these are the five made above.
  auto lines = test::waitForLines(server.accessLog(), 5);
  ASSERT_EQ(lines.size(), 5u);
  // Pre-emptive Basic, challenged; Digest answer accepted; stored Digest accepted;
  // then the wrong password: pre-emptive Basic, Digest answer, both refused.
  EXPECT_NE(lines[0].find("401 \"Basic"), std::string::npos) << lines[0];
  // The accepted Digest header names the user as an escaped, quoted string.
  EXPECT_NE(lines[1].find("200 \"Digest username=\\\"bob\\\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("200 \"Digest"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("401 \"Basic"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("401 \"Digest"), std::string::npos) << lines[4];
}

// Without proxy credentials, squid refuses with 407. With them, a single challenge is answered
// with Basic and the credentials are stored. A request routed by http_proxy then presents them
// before any challenge.
TEST(ProxyAuthenticationAgainstSquid, ProxyCredentialsAnswerThe407) {
  NginxServer origin;
  SquidProxy proxy;
  if (!origin.start() || !proxy.start()) GTEST_SKIP() << "nginx or squid could not be started";
  test::writeFile(origin.docPath("via-proxy.txt"), "through the proxy\n");
  resetClient();

  HttpRequest without(origin.url("/via-proxy.txt"));
  without.setProxyHost("127.0.0.1");
  without.setProxyPort(proxy.port());
  without.startSynchronous();
  ASSERT_TRUE(without.error());
  EXPECT_EQ(without.error()->code(), kAuthenticationErrorType);
  EXPECT_EQ(without.responseStatusCode(), 407);

  // A retry count of 1 means one 407 was answered before the 200.
  HttpRequest request(origin.url("/via-proxy.txt"));
  request.setProxyHost("127.0.0.1");
  request.setProxyPort(proxy.port());
  request.setProxyUsername(SquidProxy::kUser);
  request.setProxyPassword(SquidProxy::kPassword);
  request.startSynchronous();
  ASSERT_FALSE(request.error()) << request.error()->localizedDescription();
  EXPECT_EQ(request.responseStatusCode(), 200);
  EXPECT_EQ(request.responseString(), "through the proxy\n");
  EXPECT_EQ(request.proxyAuthenticationScheme(), "Basic");
  EXPECT_EQ(request.proxyAuthenticationRetryCount(), 1);
  EXPECT_EQ(HttpRequest::sessionProxyCredentialsStore().records().size(), 1u);

  // The system settings (http_proxy) lead to the same proxy; the stored proxy
  // credentials are presented before any challenge.
  setenv("http_proxy", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  // no_proxy is removed so that no exemption can send the loopback request past the proxy.
  unsetenv("no_proxy");
  HttpRequest viaEnvironment(origin.url("/via-proxy.txt"));
  viaEnvironment.startSynchronous();
  // Unset right after the request so that later requests do not go through the proxy.
  unsetenv("http_proxy");
  EXPECT_EQ(viaEnvironment.responseStatusCode(), 200);
  EXPECT_EQ(viaEnvironment.proxyAuthenticationRetryCount(), 0);

  std::vector<std::string> squidLines;
  for (const auto& line : test::waitForLines(proxy.accessLog(), 5)) {
    if (line.find("http://") != std::string::npos) squidLines.push_back(line);  // not the start-up probe
  }
  // Four proxied requests were made: the refused one (407), the challenged one (407, then 200) and
  // the one routed by http_proxy (200). The last of them carries the proxy user.
  ASSERT_EQ(squidLines.size(), 4u);
  EXPECT_NE(squidLines[0].find(" 407 "), std::string::npos) << squidLines[0];
  EXPECT_NE(squidLines.back().find(" 200 carol"), std::string::npos) << squidLines.back();
  auto originLines = test::waitForLines(origin.accessLog(), 2);
  // Only the two authenticated requests reached the origin.
  EXPECT_EQ(originLines.size(), 2u);  // only the authenticated requests got through
}

class NtlmTest : public ::testing::Test {
 protected:
  // Each NTLM test is skipped when its server cannot start, and otherwise begins with a cleared
  // session.
  void SetUp() override {
    if (!server_.start()) GTEST_SKIP() << "the NTLM test server could not be started";
    resetClient();
  }
  NtlmServer server_;
};

TEST_F(NtlmTest, ServerAgreesWithAnIndependentClient) {
  if (!test::fileExists("/usr/bin/curl")) GTEST_SKIP() << "curl is not installed";
  // curl's output goes to /dev/null, so only its exit status is checked; std::system returns 0
  // when curl exits with 0.
  std::string command = "/usr/bin/curl -s -o /dev/null -w '%{http_code}' --ntlm -u 'CORVANE\\dave:Secr3t!' " +
                        server_.url("/peer") + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  auto lines = test::waitForLines(server_.log(), 2);
  ASSERT_EQ(lines.size(), 2u);
  // The server's second log line shows the authenticate step succeeding for curl's user.
  EXPECT_EQ(lines[1], "GET /peer 200 authenticate dave");
}

// The handshake takes three requests: none (401), negotiate (401) and authenticate (200), which
// gives a retry count of 2.
TEST_F(NtlmTest, HandshakeOnOneConnection) {
  HttpRequest request(server_.url("/db.kdb"));
  request.setUsername(NtlmServer::kUser);
  request.setPassword(NtlmServer::kPassword);
  request.setDomain(NtlmServer::kDomain);
  request.startSynchronous();
  ASSERT_FALSE(request.error()) << request.error()->localizedDescription();
  EXPECT_EQ(request.responseStatusCode(), 200);
  EXPECT_EQ(request.responseString(), "ntlm ok /db.kdb");
  EXPECT_EQ(request.authenticationScheme(), "NTLM");
  EXPECT_EQ(request.authenticationRetryCount(), 2);
  auto lines = test::waitForLines(server_.log(), 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "GET /db.kdb 401 none ");
  EXPECT_EQ(lines[1], "GET /db.kdb 401 negotiate ");
  EXPECT_EQ(lines[2], "GET /db.kdb 200 authenticate dave");
}

// With a wrong password, the third step is rejected with 401. The request gives up after its
// second retry and stores no credentials.
TEST_F(NtlmTest, RejectedCredentialsGiveUpAtTheSecondRetry) {
  HttpRequest request(server_.url("/db.kdb"));
  request.setUsername(NtlmServer::kUser);
  request.setPassword("wrong");
  request.setDomain(NtlmServer::kDomain);
  request.startSynchronous();
  ASSERT_TRUE(request.error());
  EXPECT_EQ(request.error()->code(), kAuthenticationErrorType);
  EXPECT_EQ(request.responseStatusCode(), 401);
  EXPECT_EQ(request.authenticationRetryCount(), 2);
  EXPECT_TRUE(HttpRequest::sessionCredentialsStore().records().empty());
  auto lines = test::waitForLines(server_.log(), 3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "GET /db.kdb 401 rejected ");
}

}  // namespace
}  // namespace corvane

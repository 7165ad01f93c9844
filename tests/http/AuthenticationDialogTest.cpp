// The login sheet answering real servers' challenges (nginx Basic, Apache
// Digest, squid's proxy Basic) for requests running on
// threads of their own while the main loop shows the sheet.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "PeerServers.h"
#include "http/AuthenticationDialog.h"
#include "http/HttpRequest.h"
#include "platform/RunLoop.h"

namespace corvane {
namespace {

using test::ApacheDigestServer;
using test::NginxServer;
using test::SquidProxy;

// Answers every sheet on a later turn of the main loop, as a user would.
class ScriptedPresenter : public AuthenticationDialogPresenter {
 public:
  // The answer given to every sheet; nullopt answers as if Cancel were pressed.
  std::optional<std::pair<std::string, std::string>> login;  // nothing: Cancel
  // Each content presented so far, in order.
  std::vector<AuthenticationDialogContent> shown;
  // Cleared by &= on the first present call made off the main thread, and never set back.
  bool onMainThread = true;

  // The completion is deferred to a later turn of the current run loop instead of being called
  // inside present. The request therefore gets its answer asynchronously, as it would from a user.
  void present(const AuthenticationDialogContent& content, Completion done) override {
    onMainThread &= platform::RunLoop::isMainThread();
    shown.push_back(content);
    platform::RunLoop::current().performOnNextTurn([this, done = std::move(done)] {
      if (!login) {
        done(std::nullopt);
        return;
      }
      done(AuthenticationDialogAnswer{login->first, platform::SecretText(login->second), ""});
    });
  }
};

class AuthenticationDialogTest : public ::testing::Test {
 protected:
  // Clears session credentials and persistent connections so that nothing stored by an earlier
  // test can answer a challenge without a sheet. Calling RunLoop::main() here sets up the main
  // loop on this thread before the presenter is registered.
  void SetUp() override {
    HttpRequest::clearSession();
    HttpRequest::expirePersistentConnections();
    platform::RunLoop::main();
    AuthenticationDialog::setPresenter(&presenter);
  }
  // The presenter is a fixture member, so it is unregistered before the fixture destroys it.
  void TearDown() override { AuthenticationDialog::setPresenter(nullptr); }

  // Runs the main loop in short turns (a request without delegate does not
  // wake it when it ends) until the condition holds.
  static bool runMainLoopUntil(const std::function<bool()>& condition, double seconds = 30) {
    // Returns false once the deadline passes. Each 0.05 s turn also returns early when the
    // condition becomes true.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      platform::RunLoop::main().runUntil(condition, 0.05);
    }
    return true;
  }
  // Runs the request on its own thread and the main loop until it ends.
  void run(const std::shared_ptr<HttpRequest>& request) {
    request->start();
    // A failing ASSERT here returns only from run, so the calling test carries on to its own
    // checks.
    ASSERT_TRUE(runMainLoopUntil([&] { return request->isFinished(); }));
  }

  ScriptedPresenter presenter;
};

TEST_F(AuthenticationDialogTest, ServerChallengesAnsweredOrCancelledFromTheSheet) {
  NginxServer nginx;
  ApacheDigestServer apache;
  // Skips the test when either server cannot be started on this host.
  if (!nginx.start() || !apache.start()) GTEST_SKIP() << "nginx or apache2 could not be started";
  std::filesystem::create_directories(std::filesystem::path(nginx.docPath("basic/a.txt")).parent_path());
  test::writeFile(nginx.docPath("basic/a.txt"), "basic a\n");
  struct Case {
    const char* name;
    std::string url;
    std::optional<std::pair<std::string, std::string>> login;
    const char* realm;
    const char* footer;
  } cases[] = {
      {"Basic over HTTP", nginx.url("/basic/a.txt"), std::make_pair(NginxServer::kUser, NginxServer::kPassword),
       "corvane", AuthenticationDialog::kInTheClearFooter},
      {"Digest", apache.url("/digest/secret.txt"),
       std::make_pair(ApacheDigestServer::kUser, ApacheDigestServer::kPassword), ApacheDigestServer::kRealm,
       AuthenticationDialog::kSecurelyFooter},
      {"Basic cancelled", nginx.url("/basic/a.txt"), std::nullopt, "corvane", AuthenticationDialog::kInTheClearFooter},
      {"Digest cancelled", apache.url("/digest/secret.txt"), std::nullopt, ApacheDigestServer::kRealm,
       AuthenticationDialog::kSecurelyFooter},
  };
  // Each case clears the session first, so credentials stored by the previous case cannot answer
  // the challenge. Every case must therefore show exactly one sheet.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest::clearSession();
    presenter.shown.clear();
    presenter.login = c.login;
    auto request = HttpRequest::requestWithURL(c.url);
    request->options().shouldPresentAuthenticationDialog = true;
    run(request);
    // On a mismatch, prints the status code and any error description to show how the request
    // ended.
    ASSERT_EQ(presenter.shown.size(), 1u) << request->responseStatusCode() << " "
                                          << (request->error() ? request->error()->localizedDescription() : "");
    const AuthenticationDialogContent& sheet = presenter.shown[0];
    EXPECT_EQ(sheet.title, AuthenticationDialog::kServerTitle);
    EXPECT_EQ(sheet.host, "127.0.0.1");
    EXPECT_EQ(sheet.realm, c.realm);
    EXPECT_EQ(sheet.footer, c.footer);
    EXPECT_FALSE(sheet.needsDomain);
    // A login must end in 200. A cancel must end in an authentication error, with the server's 401
    // kept as the response status.
    if (c.login) {
      ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
      EXPECT_EQ(request->responseStatusCode(), 200);
    } else {
      ASSERT_TRUE(request->error());
      EXPECT_EQ(request->error()->code(), kAuthenticationErrorType);
      EXPECT_EQ(request->responseStatusCode(), 401);
    }
  }
  // Checked once, after all cases: every sheet in every case was presented on the main thread.
  EXPECT_TRUE(presenter.onMainThread);
}

TEST_F(AuthenticationDialogTest, ProxyChallengeShowsTheProxySheetOnlyWhenAllowed) {
  NginxServer origin;
  SquidProxy proxy;
  if (!origin.start() || !proxy.start()) GTEST_SKIP() << "nginx or squid could not be started";
  test::writeFile(origin.docPath("plain.txt"), "plain\n");
  // Builds a request to the origin routed through the squid proxy. The argument decides whether a
  // proxy sheet may be shown.
  auto through = [&](bool allowed) {
    auto request = HttpRequest::requestWithURL(origin.url("/plain.txt"));
    request->setProxyHost("127.0.0.1");
    request->setProxyPort(proxy.port());
    request->options().shouldPresentProxyAuthenticationDialog = allowed;
    return request;
  };

  // The first request is allowed the sheet and answers it with the proxy's credentials.
  presenter.login = std::make_pair(SquidProxy::kUser, SquidProxy::kPassword);
  auto request = through(true);
  run(request);
  ASSERT_FALSE(request->error()) << request->error()->localizedDescription();
  EXPECT_EQ(request->responseStatusCode(), 200);
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, AuthenticationDialog::kProxyTitle);
  EXPECT_EQ(presenter.shown[0].host, "127.0.0.1");
  EXPECT_EQ(presenter.shown[0].realm, "corvane-proxy");
  // Basic to a proxy travels on the plain connection to it.
  EXPECT_EQ(presenter.shown[0].footer, AuthenticationDialog::kInTheClearFooter);

  // Clears the proxy credentials just stored, so the refused request meets the 407 again. It must
  // then end without showing any sheet.
  HttpRequest::clearSession();
  presenter.shown.clear();
  auto refused = through(false);
  run(refused);
  EXPECT_TRUE(presenter.shown.empty());
  ASSERT_TRUE(refused->error());
  EXPECT_EQ(refused->error()->code(), kAuthenticationErrorType);
  EXPECT_EQ(refused->responseStatusCode(), 407);
}

TEST_F(AuthenticationDialogTest, SheetsAreShownOneAtATime) {
  NginxServer nginx;
  if (!nginx.start()) GTEST_SKIP() << "nginx could not be started";
  std::filesystem::create_directories(std::filesystem::path(nginx.docPath("basic/a.txt")).parent_path());
  test::writeFile(nginx.docPath("basic/a.txt"), "basic a\n");
  test::writeFile(nginx.docPath("basic/b.txt"), "basic b\n");

  // A presenter that holds each sheet until the test answers it.
  struct HoldingPresenter : AuthenticationDialogPresenter {
    std::vector<Completion> open;
    size_t mostAtOnce = 0;
    void present(const AuthenticationDialogContent&, Completion done) override {
      open.push_back(std::move(done));
      mostAtOnce = std::max(mostAtOnce, open.size());
    }
  } holding;
  // Replaces the fixture's presenter for this test; TearDown still resets it to nullptr.
  AuthenticationDialog::setPresenter(&holding);
  auto a = HttpRequest::requestWithURL(nginx.url("/basic/a.txt"));
  auto b = HttpRequest::requestWithURL(nginx.url("/basic/b.txt"));
  // Both requests are started before either sheet is answered, so both challenges are pending
  // together.
  for (auto& r : {a, b}) {
    r->options().shouldPresentAuthenticationDialog = true;
    r->options().useSessionPersistence = false;
    r->start();
  }
  for (int answered = 0; answered < 2; ++answered) {
    ASSERT_TRUE(runMainLoopUntil([&] { return !holding.open.empty(); }));
    // Waits 0.3 s more with the loop running, giving a second sheet time to appear if sheets were
    // not serialised.
    platform::RunLoop::main().runUntil([] { return false; }, 0.3);  // a second sheet would show now
    EXPECT_EQ(holding.open.size(), 1u);
    // The completion is moved out and the list cleared before it is called, because answering may
    // lead straight to the next present call, which pushes to the same list.
    auto done = std::move(holding.open.front());
    holding.open.clear();
    done(AuthenticationDialogAnswer{NginxServer::kUser, platform::SecretText(NginxServer::kPassword), ""});
  }
  ASSERT_TRUE(runMainLoopUntil([&] { return a->isFinished() && b->isFinished(); }));
  // The peak was one open sheet, even though two requests each needed one.
  EXPECT_EQ(holding.mostAtOnce, 1u);
  EXPECT_EQ(a->responseString(), "basic a\n");
  EXPECT_EQ(b->responseString(), "basic b\n");
}

}  // namespace
}  // namespace corvane

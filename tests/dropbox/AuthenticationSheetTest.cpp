// The HTTP client's login sheet as the application shows it: typed into as a
// user would, for a request that a Basic challenge stops on its own thread.
#include <gtest/gtest.h>

#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "SubstituteServer.h"
#include "app/AuthenticationDialogController.h"
#include "http/HttpErrors.h"
#include "http/HttpRequest.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Window.h"

namespace corvane::test {
namespace {

// A small server asking for Basic credentials (user "ivy", password "green leaf").
constexpr char kBasicServer[] = R"(
import base64, sys, time
from http.server import BaseHTTPRequestHandler, HTTPServer
class H(BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        good = 'Basic ' + base64.b64encode(b'ivy:green leaf').decode()
        if self.headers.get('Authorization') == good:
            body = b'inside'
            self.send_response(200)
        else:
            body = b'who?'
            self.send_response(401)
            self.send_header('WWW-Authenticate', 'Basic realm="garden"')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
s = HTTPServer(('127.0.0.1', 0), H)
open(sys.argv[1], 'w').write(str(s.server_address[1]))
s.timeout = 0.5
deadline = time.time() + 120
while time.time() < deadline:
    s.handle_request()
)";

class AuthenticationSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sheet is presented from this root view controller, and the global presenter pointer
    // below refers to this fixture's own member, so TearDown has to clear it again.
    app.window().setRootViewController(root);
    AuthenticationDialog::setPresenter(&presenter);
    // The script must be on disk before the fork, because the child runs it straight away.
    std::ofstream(folder.file("basic.py")) << kBasicServer;
    // The child runs the Python server with two arguments: the script and the file where it writes
    // the port it was given.
    pid = fork();
    if (pid == 0) {
      execl("/usr/bin/python3", "/usr/bin/python3", folder.file("basic.py").c_str(), folder.file("port").c_str(), nullptr);
      // This is reached only if execl fails; _exit keeps the child from going on into the test
      // framework and running the test a second time.
      _exit(127);
    }
    // The server binds port 0, so the operating system picks the port, and the server writes it to
    // the file once bound. This polls up to 200 times at 20 ms, which is about 4 seconds.
    for (int i = 0; i < 200 && !readFile(folder.file("port")); ++i) usleep(20000);
    auto port = readFile(folder.file("port"));
    // If no port appeared, this fatal failure in SetUp stops the test body from running against an
    // empty URL.
    ASSERT_TRUE(port && !port->empty());
    url = "http://127.0.0.1:" + *port + "/secret";
  }
  void TearDown() override {
    AuthenticationDialog::setPresenter(nullptr);
    // The server loop would otherwise live for 120 seconds; SIGTERM ends it and waitpid reaps the
    // child, so no process is left behind between tests.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  // Runs the main loop in short turns (a request without delegate does not wake it).
  bool runUntil(const std::function<bool()>& condition) {
    // This is an overall limit of 20 seconds; on expiry it returns false, so the ASSERT at the
    // call site fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Each turn lasts at most 0.05 s, so a request that finished on its own thread is noticed
      // within about 50 ms.
      platform::RunLoop::main().runUntil(condition, 0.05);
    }
    return true;
  }
  std::shared_ptr<HttpRequest> start() {
    // Clearing the session makes every test meet the 401 challenge afresh instead of reusing what
    // an earlier request left behind.
    HttpRequest::clearSession();
    auto request = HttpRequest::requestWithURL(url);
    // Without this option the challenge would not bring up the sheet that the wait below looks
    // for.
    request->options().shouldPresentAuthenticationDialog = true;
    request->start();
    // This uses EXPECT rather than ASSERT because the function returns a value; on a timeout the
    // message carries the headless screen's contents.
    EXPECT_TRUE(driver.waitFor(AuthenticationDialog::kServerTitle, 20)) << driver.screen();
    return request;
  }

  ScratchFolder folder;
  pid_t pid = -1;
  std::string url;
  platform::Application app;
  // driver is constructed from app, so app must stay declared before it.
  platform::HeadlessDriver driver{app};
  std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
  AppAuthenticationDialogPresenter presenter;
};

TEST_F(AuthenticationSheetTest, LoginRetriesWithTheTypedCredentials) {
  auto request = start();
  // "garden" is the realm from the server's WWW-Authenticate header.
  EXPECT_TRUE(driver.sees("garden"));
  EXPECT_TRUE(driver.sees(AuthenticationDialog::kInTheClearFooter));
  // The domain field must be absent for a Basic challenge; the NTLM test below checks the
  // opposite.
  EXPECT_FALSE(driver.sees(AuthenticationDialogController::kDomain));
  // Return in the user field moves the focus to the password field.
  driver.tap(AuthenticationDialogController::kUser).type("ivy").pressReturn().type("green leaf");
  driver.pressReturn();  // return in the password field is "Login"
  // The request is finished only after the retry with the typed credentials has been answered.
  ASSERT_TRUE(runUntil([&] { return request->isFinished(); }));
  EXPECT_FALSE(request->error());
  // A 200 with the body "inside" is what the server sends only when the Authorization header
  // matches.
  EXPECT_EQ(request->responseStatusCode(), 200);
  EXPECT_EQ(request->responseString(), "inside");
  EXPECT_TRUE(driver.waitUntilGone(AuthenticationDialog::kServerTitle));
}

TEST_F(AuthenticationSheetTest, CancelFailsTheRequestWithCodeThreeAndKeepsThe401) {
  auto request = start();
  driver.tap("Cancel");
  ASSERT_TRUE(runUntil([&] { return request->isFinished(); }));
  ASSERT_TRUE(request->error());
  // Cancelling gives an authentication error, yet the 401 status of the challenge stays readable
  // on the request.
  EXPECT_EQ(request->error()->code(), kAuthenticationErrorType);
  EXPECT_EQ(request->responseStatusCode(), 401);
  EXPECT_TRUE(driver.waitUntilGone(AuthenticationDialog::kServerTitle));
}

TEST_F(AuthenticationSheetTest, NtlmAsksForTheDomainToo) {
  // This content is built directly, with no server or request. The true argument is the one this
  // test ties to the domain field appearing, and the securely-sent footer replaces the
  // in-the-clear one.
  AuthenticationDialogContent content{AuthenticationDialogContent::kServer, AuthenticationDialog::kServerTitle,
                                      "intranet.example", std::nullopt, true, AuthenticationDialog::kSecurelyFooter};
  std::optional<AuthenticationDialogAnswer> answer;
  bool answered = false;
  // The callback gets an empty optional on cancel and an answer on login; it only records what it
  // gets.
  presenter.present(content, [&](std::optional<AuthenticationDialogAnswer> a) {
    answer = std::move(a);
    answered = true;
  });
  ASSERT_TRUE(driver.waitFor(AuthenticationDialogController::kDomain));
  driver.tap(AuthenticationDialogController::kUser).type("dave").pressReturn().type("pw").pressReturn().type("CORP");
  // Return in the domain field, the last one, submits the sheet.
  driver.pressReturn();
  // This is checked right after the key press with no loop run, so the answer callback has to run
  // during pressReturn itself.
  ASSERT_TRUE(answered);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->user, "dave");
  EXPECT_EQ(answer->password.view(), "pw");
  EXPECT_EQ(answer->domain, "CORP");
}

}  // namespace
}  // namespace corvane::test

// The link and account screens driven as a user would, against the stand-in service.
#include <gtest/gtest.h>

#include "SubstituteServer.h"
#include "app/DropboxCreateAccountController.h"
#include "app/DropboxLoginController.h"
#include "dropbox/DropboxSession.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace corvane::test {
namespace {

// Records each delegate call by name, in order, so a test can check that exactly one didLogin or
// didCancel arrived.
struct LinkOutcome : DropboxLoginControllerDelegate {
  std::vector<std::string> calls;
  void loginControllerDidLogin(DropboxLoginController&) override { calls.push_back("didLogin"); }
  void loginControllerDidCancel(DropboxLoginController&) override { calls.push_back("didCancel"); }
};

class LinkScreensTest : public ::testing::Test {
 protected:
  // Each test starts with the log-in screen already showing, for a service that knows one account.
  // Order matters: the defaults path and the shared configuration are set before the shared
  // session is made, so that anything stored lands in the scratch settings file and every request
  // goes to the test service.
  void SetUp() override {
    ASSERT_TRUE(server.running());
    platform::UserDefaults::setStandardUserDefaultsPath(settings.file("settings.plist"));
    DropboxConfiguration::setShared(server.configuration());
    DropboxSession::setSharedSession(std::make_shared<DropboxSession>(
        SubstituteServer::kConsumerKey, platform::SecretText(SubstituteServer::kConsumerSecret)));
    server.addAccount("lee@example.com", "open sesame");
    app.window().setRootViewController(root);
    login = DropboxLoginController::presentFromController(*root, &outcome);
    // Blocks until the screen's title is on screen, so each test begins with the controller
    // loaded.
    ASSERT_TRUE(driver.waitFor(DropboxLoginController::kTitle));
  }
  // Undoes each global change SetUp made, so the next test does not inherit a shared session, the
  // test configuration or the scratch defaults path; the controller is released first.
  void TearDown() override {
    login.reset();
    DropboxSession::setSharedSession(nullptr);
    DropboxConfiguration::setShared(DropboxConfiguration());
    platform::UserDefaults::setStandardUserDefaultsPath(std::nullopt);
  }
  // Waits for an alert and closes it; its title and message.
  std::string alertText() {
    // EXPECT rather than ASSERT, so a missing alert fails the test but still returns "(no alert)";
    // the screen dump is printed with the failure.
    EXPECT_TRUE(driver.waitFor("OK", 15)) << driver.screen();
    auto layout = driver.layout();
    std::string text = layout.dialog ? layout.dialog->title + " / " + layout.dialog->message : "(no alert)";
    // Dismissing the alert lets the next alertText call wait for a fresh one.
    driver.choose("OK");
    return text;
  }

  SubstituteServer server;
  ScratchFolder settings;
  platform::Application app;
  platform::HeadlessDriver driver{app};
  std::shared_ptr<platform::ViewController> root = std::make_shared<platform::ViewController>();
  std::shared_ptr<DropboxLoginController> login;
  LinkOutcome outcome;
};

TEST_F(LinkScreensTest, LinkNeedsBothFieldsAndShowsTheServiceMessageOnFailure) {
  // The link button is disabled while a field is empty, but calling login() directly still runs
  // the checks and names the first missing field.
  EXPECT_FALSE(login->linkEnabled());
  login->login();
  EXPECT_EQ(alertText(), "Email Required / Please enter your email.");
  driver.tap(DropboxLoginController::kEmail).type("lee@example.com");
  EXPECT_FALSE(login->linkEnabled());
  login->login();
  EXPECT_EQ(alertText(), "Password Required / Please enter you password.");

  driver.pressReturn().type("wrong");  // return moves to the password field
  EXPECT_TRUE(login->linkEnabled());
  driver.pressReturn();  // return in the password field logs in
  // While the request is in flight the controller reports busy and keeps the link button disabled,
  // so the user cannot send a second log-in.
  EXPECT_TRUE(login->isBusy());
  EXPECT_FALSE(login->linkEnabled());
  EXPECT_EQ(alertText(), "Unable to Login / Unauthorized");
  EXPECT_FALSE(login->isBusy());

  // Each fault alters the next token call. A 400 with a field error shows that field's message, a
  // 500 with an empty body shows the generic text, and a connection cut after two units shows the
  // connection message.
  server.fault("GET", "/0/token", R"({"status": 400, "body": {"error": {"email": "Unknown address"}}})");
  login->login();
  EXPECT_EQ(alertText(), "Unable to Login / Unknown address");
  server.fault("GET", "/0/token", R"({"status": 500, "body": {}})");
  login->login();
  EXPECT_EQ(alertText(), "Unable to Login / An unknown error has occurred.");
  server.fault("GET", "/0/token", R"({"cut_after": 2})");
  login->login();
  EXPECT_EQ(alertText(), "Unable to Login / There was an error connecting to Dropbox.");

  // The right password is set directly on the field and no fault is pending, so this log-in
  // succeeds.
  login->passwordField().setText("open sesame");
  login->login();
  // The success is reported asynchronously, so the main loop runs for up to 15 s until the
  // delegate hears of it.
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !outcome.calls.empty(); }, 15));
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"didLogin"});
  EXPECT_TRUE(DropboxSession::sharedSession()->isLinked());
  EXPECT_TRUE(driver.waitUntilGone(DropboxLoginController::kTitle));
}

TEST_F(LinkScreensTest, CancelClosesWithoutLinking) {
  // The outcome is checked right after the tap without running the loop, so this expects didCancel
  // to be reported at once.
  driver.tap("Cancel");
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"didCancel"});
  EXPECT_FALSE(DropboxSession::sharedSession()->isLinked());
  EXPECT_TRUE(driver.waitUntilGone(DropboxLoginController::kTitle));
}

TEST_F(LinkScreensTest, CreateAccountChecksFieldsInOrderAndNeverCreatesTwice) {
  driver.tap(DropboxLoginController::kCreateAccount);
  ASSERT_TRUE(driver.waitFor(DropboxCreateAccountController::kHeader));
  // The create-account screen is found as the window's visible controller; the cast yields null if
  // some other screen is on top.
  auto* create = dynamic_cast<DropboxCreateAccountController*>(app.window().visibleViewController());
  ASSERT_NE(create, nullptr);
  // Each step fills one more field, and its alert names the next empty one, so this proves the
  // order: first name, last name, email, then password.
  struct Step {
    const char* field;  // filled before pressing Create; nullptr: nothing
    const char* value;
    const char* alert;
  } steps[] = {
      {nullptr, nullptr, "First Name Required / Please enter your first name."},
      {DropboxCreateAccountController::kFirstName, "Kim", "Last Name Required / Please enter your last name."},
      {DropboxCreateAccountController::kLastName, "Ode", "Email Address Required / Please enter your email address."},
      {DropboxCreateAccountController::kEmail, "lee@example.com",
       "Password Required / Please enter your desired password"},
  };
  for (const Step& step : steps) {
    // Labels any failure with the step's expected alert.
    SCOPED_TRACE(step.alert);
    if (step.field) driver.tap(step.field).type(step.value);
    create->create();  // the "Create" button (its title is also part of the screen's title)
    EXPECT_EQ(alertText(), step.alert);
  }
  driver.tap(DropboxCreateAccountController::kPassword).type("new secret");
  create->create();  // the "Create" button (its title is also part of the screen's title)
  // SetUp already registered this address, so the service refuses to create the account.
  EXPECT_EQ(alertText(), "Create Account Failed / That email is already taken.");

  // A new address: the account is made, but its log-in fails once.
  create->emailField().setText("kim@example.com");
  // Account creation goes through, but the following token call gets a 503, so only the log-in
  // half fails.
  server.fault("GET", "/0/token", R"({"status": 503, "body": {"error": "Try later"}})");
  create->create();  // the "Create" button (its title is also part of the screen's title)
  EXPECT_EQ(alertText(), "Login Failed / Please try again.");
  EXPECT_TRUE(create->hasCreatedAccount());
  // After the account exists, the email and password fields are locked, so a retry logs in with
  // the same credentials.
  EXPECT_FALSE(create->emailField().isEnabled());
  EXPECT_FALSE(create->passwordField().isEnabled());

  // This retry must only log in; the count below of successful /0/account calls stays at 1,
  // proving no second account was made.
  create->create();  // the "Create" button (its title is also part of the screen's title)
  ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !outcome.calls.empty(); }, 15));
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"didLogin"});
  int accountCalls = 0;
  for (const auto& call : server.calls()) accountCalls += call.path == "/0/account" && call.status == 200;
  EXPECT_EQ(accountCalls, 1);
  EXPECT_TRUE(driver.waitUntilGone(DropboxCreateAccountController::kHeader));
}

}  // namespace
}  // namespace corvane::test

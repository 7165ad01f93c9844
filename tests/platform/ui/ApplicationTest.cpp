// The application object: lifecycle, handed-over files, opening addresses and
// background task time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace corvane::platform {
namespace {

using ::testing::ElementsAre;

struct Delegate : ApplicationDelegate {
  std::vector<std::string> calls;
  void didFinishLaunching(Application&) override { calls.push_back("launched"); }
  void willResignActive(Application&) override { calls.push_back("resign"); }
  void didBecomeActive(Application&) override { calls.push_back("active"); }
  bool openURL(Application&, const std::string& url, const std::string& source) override {
    calls.push_back("open " + url + " from " + source);
    return true;
  }
};

TEST(Application, LaunchEndsActiveAndActivityChangesAreReportedOnce) {
  Application app;
  Delegate delegate;
  app.setDelegate(&delegate);
  app.finishLaunching();
  // Launch already left the app active, so this call reports nothing. The second resignActive
  // below is dropped the same way, which is why only one "resign" appears between the two "active"
  // entries.
  app.becomeActive();
  app.resignActive();
  app.resignActive();
  app.becomeActive();
  // The handed-over address and its source reach the delegate's openURL, which produces the last
  // recorded entry. The delegate returns true, and the test expects handOver to yield true as
  // well.
  EXPECT_TRUE(app.handOver("file:///docs/Inbox/a.kdb", "mail"));
  EXPECT_THAT(delegate.calls, ElementsAre("launched", "active", "resign", "active", "open file:///docs/Inbox/a.kdb from mail"));
}

TEST(Application, OneAtATimeReachedThroughShared) {
  // Before any Application exists, sharedIfAny gives null while shared throws.
  EXPECT_EQ(Application::sharedIfAny(), nullptr);
  EXPECT_THROW(Application::shared(), std::logic_error);
  {
    Application app;
    EXPECT_EQ(&Application::shared(), &app);
    // A second live Application must fail to construct while the first one still exists.
    EXPECT_THROW(Application second, std::logic_error);
  }
  // Leaving the scope destroys the app and empties the shared slot, so each later test can make
  // its own.
  EXPECT_EQ(Application::sharedIfAny(), nullptr);
}

TEST(Application, OpenURLGoesToTheHandler) {
  Application app;
  std::vector<std::string> opened;
  app.openURL("http://nowhere.example");  // no handler: only logged
  // The handler captures opened by reference. Only addresses opened after it is set reach it, so
  // the vector ends with one entry.
  app.setURLHandler([&](const std::string& url) { opened.push_back(url); });
  app.openURL("http://example.org");
  EXPECT_THAT(opened, ElementsAre("http://example.org"));
}

TEST(Application, BackgroundTasksEndFromAnyThreadAndOpenOnesExpireAtTheEnd) {
  int expired = 0;
  {
    Application app;
    std::vector<std::thread> threads;
    // Eight threads each begin and end 100 tasks, 800 pairs racing on the same app. The count must
    // come back to zero, which would not happen if a concurrent begin or end lost an update.
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([&app] {
        for (int k = 0; k < 100; ++k) app.endBackgroundTask(app.beginBackgroundTask([] {}));
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(app.backgroundTaskCount(), 0u);
    // This task is never ended. Destroying the app at the end of the scope runs its expiration
    // handler, so expired reaches exactly 1.
    Application::BackgroundTaskId open = app.beginBackgroundTask([&] { ++expired; });
    EXPECT_NE(open, Application::kInvalidBackgroundTask);
    EXPECT_EQ(app.backgroundTaskCount(), 1u);
  }
  EXPECT_EQ(expired, 1);
}

TEST(Application, NetworkActivityIndicatorIsSetFromAnyThreadAndShown) {
  Application app;
  HeadlessDriver driver(app);
  // A root controller gives the window something to render, so the indicator can appear on the
  // screen.
  app.window().setRootViewController(std::make_shared<ViewController>());
  // The flag is set on another thread and joined before the driver looks, so the change must
  // already show.
  std::thread([&app] { app.setNetworkActivityIndicatorVisible(true); }).join();
  EXPECT_TRUE(driver.sees("(network activity)"));
  app.setNetworkActivityIndicatorVisible(false);
  EXPECT_FALSE(driver.sees("(network activity)"));
}

}  // namespace
}  // namespace corvane::platform

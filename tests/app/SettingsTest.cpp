// The settings tab, the help and about tabs, and opening addresses outside Corvane.

#include <gmock/gmock.h>

#include "AppHarness.h"
#include "app/ConfigViewController.h"
#include "app/MainViewController.h"
#include "app/Settings.h"
#include "app/URLOpener.h"

namespace corvane::apptest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// rowDetail returns the detail text the driver reports for a row, i.e. the value shown beside that
// setting.
class SettingsTab : public AppHarness {
 protected:
  std::string rowDetail(const std::string& row) { return driver().element(row).detail; }
};

// Each case writes raw values to the store and checks the labels. The expected labels show that
// stored values with no exact choice are shown as a nearby choice: a timeout of 45 shows "30
// Seconds", and a clipboard time of 5 shows "10 Seconds".
TEST_F(SettingsTab, ShowsTheStoredChoicesAndTheVersion) {
  struct Case {
    int64_t timeout, clipboard;
    const char *timeoutShown, *clipboardShown;
  } cases[] = {{0, 10, "Immediately", "10 Seconds"},
               {45, 45, "30 Seconds", "30 Seconds"},
               {Settings::kNever, Settings::kNever, "Never", "Never"},
               {3600, 5, "1 Hour", "10 Seconds"}};
  launch();
  driver().selectTab("Settings");
  for (const auto& c : cases) {
    store_->setInteger(Settings::kTimeoutKey, c.timeout);
    store_->setInteger(Settings::kClipboardKey, c.clipboard);
    // This makes the screen read the values just written to the store directly, since no tap went
    // through the screen.
    delegate().mainView()->configView()->updateEnabledControls();
    EXPECT_EQ(rowDetail("Timeout"), c.timeoutShown) << c.timeout;
    EXPECT_EQ(rowDetail("Empty clipboard"), c.clipboardShown) << c.clipboard;
  }
  EXPECT_THAT(driver().screen(), HasSubstr("Corvane v9.9 (test)"));
  EXPECT_EQ(driver().element("Directory").value, "/Crypted");
  // Nothing in this test links Dropbox, so the Directory row must be disabled.
  EXPECT_FALSE(driver().element("Directory").enabled) << "the folder is only edited while linked";
}

TEST_F(SettingsTab, ChoicesAreStoredWrittenThroughAndShown) {
  launch();
  driver().selectTab("Settings").tap("Timeout");
  ASSERT_TRUE(driver().waitFor("Lock Timeout"));
  EXPECT_EQ(driver().element("Immediately").accessory, platform::ScreenLayout::Accessory::Checkmark);
  driver().tap("1 Minute");
  EXPECT_EQ(store_->integerForKey(Settings::kTimeoutKey), 60);
  // A second UserDefaults opened on the same path reads the file itself, so this checks that the
  // choice reached disk and not just memory.
  EXPECT_EQ(platform::UserDefaults(store_->path()).integerForKey(Settings::kTimeoutKey), 60) << "written through";
  EXPECT_EQ(driver().element("1 Minute").accessory, platform::ScreenLayout::Accessory::Checkmark);
  EXPECT_EQ(driver().element("Immediately").accessory, platform::ScreenLayout::Accessory::None);
  driver().goBack();
  EXPECT_EQ(rowDetail("Timeout"), "1 Minute");

  driver().tap("Empty clipboard");
  ASSERT_TRUE(driver().waitFor("5 Minutes"));
  std::vector<std::string> labels;
  // Only Row elements are kept, so headers and other elements do not affect the check of the exact
  // choices and their order.
  for (const auto& e : driver().layout().content)
    if (e.kind == platform::ScreenLayout::Element::Kind::Row) labels.push_back(e.text);
  EXPECT_THAT(labels, ElementsAre("10 Seconds", "30 Seconds", "1 Minute", "5 Minutes", "Never"));
  driver().tap("Never");
  EXPECT_EQ(store_->integerForKey(Settings::kClipboardKey), Settings::kNever);
  driver().goBack();
  EXPECT_EQ(rowDetail("Empty clipboard"), "Never");
}

TEST_F(SettingsTab, LinkingDropboxAndTheFolderReachTheFileList) {
  // The raw pointer keeps access to the fake after launch takes ownership of it. passes is read
  // before each action, so EXPECT_GT shows that the action itself started a sync pass.
  auto sync = std::make_unique<FakeSync>();
  FakeSync* raw = sync.get();
  launch(std::move(sync));
  driver().selectTab("Settings");
  int passes = raw->passes;
  driver().tap("Use Dropbox");
  EXPECT_TRUE(raw->linked);
  EXPECT_TRUE(driver().element("Use Dropbox").switchOn.value_or(false));
  EXPECT_TRUE(driver().element("Directory").enabled);
  EXPECT_GT(raw->passes, passes) << "a new link starts a pass";

  passes = raw->passes;
  driver().tap("Directory");
  // Eight backspaces erase "/Crypted", the eight-character folder shown before, so only "/Safe" is
  // left.
  for (int i = 0; i < 8; ++i) driver().backspace();
  driver().type("/Safe").pressReturn();
  EXPECT_EQ(store_->stringForKey(Settings::kDropboxFolderKey), "/Safe");
  EXPECT_GT(raw->passes, passes) << "the new folder is synchronised at once";

  driver().tap("Use Dropbox");
  EXPECT_FALSE(raw->linked);
  EXPECT_FALSE(driver().element("Directory").enabled);
}

TEST_F(SettingsTab, HelpAndAboutShowTheirPagesAndWebLinksLeaveCorvane) {
  std::vector<std::string> opened;
  launch();
  // The handler records addresses instead of opening them, so the test can count what would leave
  // Corvane.
  app().setURLHandler([&](const std::string& url) { opened.push_back(url); });
  driver().selectTab("Help");
  EXPECT_TRUE(driver().sees("Corvane handbook"));
  EXPECT_THAT(driver().screen(), HasSubstr("Ctrl-R refreshes the file list"));
  driver().selectTab("About");
  ASSERT_TRUE(driver().sees("OpenSSL"));
  std::string before = driver().screen();
  driver().tap("OpenSSL");
  EXPECT_THAT(opened, ElementsAre("https://www.openssl.org/"));
  EXPECT_EQ(delegate().lastNotice(), "Open in a browser: https://www.openssl.org/");
  EXPECT_EQ(driver().screen(), before) << "the page stays as it was";
  driver().tap("handbook");
  EXPECT_TRUE(driver().sees("Corvane handbook")) << "links between the pages are followed in place";
  // The handbook link is followed inside the page, so the OpenSSL address is still the only one
  // opened.
  EXPECT_EQ(opened.size(), 1u);
}

// Refused: a leading "-" that could read as a command-line option, the empty string, newline,
// escape, a two-byte UTF-8 control character, and DEL. A UTF-8 accented letter in the host is
// still allowed.
TEST(URLOpenerRule, RefusesOptionsAndControlCharacters) {
  struct Case {
    std::string url;
    bool safe;
  } cases[] = {{"https://example.org/a?b=c", true}, {"-oProxyCommand=x", false}, {"", false},
               {"http://a\nb", false},              {"http://a\x1b[2J", false},   {"http://a\xc2\x9b" "31m", false},
               {"http://caf\xc3\xa9.example", true}, {"http://a\x7f", false}};
  for (const auto& c : cases) EXPECT_EQ(URLOpener::isSafe(c.url), c.safe) << c.url;

  std::vector<std::string> opened, notices;
  // The opener takes an open callback and a notice callback; a refused address reaches only the
  // notice one, with kRefusedNotice.
  URLOpener opener([&](const std::string& u) { opened.push_back(u); }, [&](const std::string& n) { notices.push_back(n); });
  EXPECT_FALSE(opener.open("--help"));
  EXPECT_TRUE(opened.empty());
  EXPECT_THAT(notices, ElementsAre(URLOpener::kRefusedNotice));
}

}  // namespace
}  // namespace corvane::apptest

// Emptying the clipboard a set time after a copy.

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include "AppHarness.h"
#include "app/Settings.h"
#include "platform/DesktopClipboard.h"
#include "platform/SecretText.h"
#include "platform/Subprocess.h"
#include "support/VirtualDisplay.h"

namespace corvane::apptest {
namespace {

using test::EnvironmentScope;
using test::VirtualDisplay;

// One table row: the setting stored before launch, the seconds the clock advances after a copy,
// and whether the pasteboard is empty afterwards.
struct ClearCase {
  const char* name;
  std::optional<int64_t> setting;  // none: the launch default
  double wait;
  bool emptied;
};

class ClipboardDelay : public AppHarness, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClipboardDelay, EmptiesOnlyForDelaysUpTo300Seconds) {
  const ClearCase& c = GetParam();
  // Written to the store before launch; rows without a setting keep the launch default.
  if (c.setting) store_->setInteger(Settings::kClipboardKey, *c.setting);
  launch();
  delegate().copyToPasteboard(platform::SecretText("hunter2"), true);
  EXPECT_EQ(pasteboard_.string(), "hunter2");
  clock_->advance(c.wait);
  EXPECT_EQ(pasteboard_.string(), c.emptied ? "" : "hunter2");
}

// The rows pin the edges. At a 30-second setting, 29.5 seconds keeps the text and exactly 30
// empties it. 300 is the largest delay that empties, while 301, 0 and kNever keep the text even
// after 1e5 seconds.
INSTANTIATE_TEST_SUITE_P(
    Table, ClipboardDelay,
    ::testing::Values(ClearCase{"DefaultTenSeconds", std::nullopt, 10, true},
                      ClearCase{"NotBeforeTheDelay", 30, 29.5, false}, ClearCase{"ThirtySeconds", 30, 30, true},
                      ClearCase{"FiveMinutes", 300, 300, true}, ClearCase{"AboveFiveMinutesNever", 301, 1e5, false},
                      ClearCase{"ZeroNever", 0, 1e5, false}, ClearCase{"Never", Settings::kNever, 1e5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppHarness, ASecondCopyRestartsTheWaitAndQuittingEmptiesWhatWaits) {
  launch();
  delegate().copyToPasteboard(platform::SecretText("first"), true);
  clock_->advance(6);
  // At 6 seconds a second copy ends the first wait. Six more seconds (12 after the first copy)
  // leave the text in place, and 4 more reach 10 after the second copy and empty it.
  delegate().copyToPasteboard(platform::SecretText("second"), false);
  clock_->advance(6);
  EXPECT_EQ(pasteboard_.string(), "second") << "the first wait ended on another copy";
  clock_->advance(4);
  EXPECT_EQ(pasteboard_.string(), "") << "ten seconds after the second copy";

  delegate().copyToPasteboard(platform::SecretText("third"), true);
  bool quit = false;
  // The completion runs before willTerminate returns, and by then the copy still waiting has been
  // emptied.
  delegate().willTerminate(true, [&] { quit = true; });
  EXPECT_TRUE(quit);
  EXPECT_EQ(pasteboard_.string(), "") << "the desktop clipboard outlives Corvane";

  // With "Never", quitting leaves the text: the user chose to keep it.
  store_->setInteger(Settings::kClipboardKey, Settings::kNever);
  delegate().copyToPasteboard(platform::SecretText("kept"), false);
  delegate().willTerminate(true, [] {});
  EXPECT_EQ(pasteboard_.string(), "kept");
}

// The real desktop clipboard (xclip on a private X server): another program's
// copy made during the wait is left alone, and quitting empties a waiting copy.
TEST_F(AppHarness, DesktopClipboardKeepsAnotherProgramsCopy) {
  // The test is skipped, not failed, when either program is missing.
  if (!platform::Subprocess::findExecutable("Xvfb") || !platform::Subprocess::findExecutable("xclip"))
    GTEST_SKIP() << "Xvfb and xclip are needed (scripts/packages)";
  VirtualDisplay x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  EnvironmentScope display("DISPLAY", x.display().c_str());
  // With WAYLAND_DISPLAY unset, DISPLAY, pointing at the private server, is the only display left
  // in the environment.
  EnvironmentScope wayland("WAYLAND_DISPLAY", nullptr);
  auto desktop = platform::DesktopClipboard::detect();
  ASSERT_TRUE(desktop);
  platform::Pasteboard desktopPasteboard(std::move(desktop));
  auto paste = [] {
    // Reads the clipboard through xclip with a 5-second limit. A failed run yields a marker text
    // that matches no expected value.
    auto r = platform::Subprocess::run({"xclip", "-selection", "clipboard", "-out"}, "", true, 5);
    return r ? r->output : std::string("(xclip failed)");
  };
  auto copyElsewhere = [&](const std::string& text) {
    platform::Subprocess::run({"xclip", "-selection", "clipboard", "-in"}, text, false, 5);
    // Polls up to 200 times at 10 ms, about 2 seconds, until the clipboard shows the text, so
    // later checks do not race the other program's copy.
    for (int i = 0; i < 200 && paste() != text; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  // The environment is built by hand instead of through launch() so that the pasteboard can be the
  // desktop one; no screens or file sync are set.
  CorvaneAppDelegate::Environment env;
  env.settingsStore = store_.get();
  env.pasteboard = &desktopPasteboard;
  env.clock = clock_;
  std::string docs = documents().string();
  env.makeFileManager = [this, docs] { return std::make_shared<FileManager>(docs, *store_); };
  app_ = std::make_unique<platform::Application>();
  delegate_ = std::make_unique<CorvaneAppDelegate>(std::move(env));
  app_->setDelegate(delegate_.get());
  app_->finishLaunching();

  delegate().copyToPasteboard(platform::SecretText("s3cret pass"), true);
  EXPECT_EQ(paste(), "s3cret pass");
  clock_->advance(10);
  EXPECT_EQ(paste(), "") << "emptied on the desktop after the delay";

  delegate().copyToPasteboard(platform::SecretText("s3cret pass"), true);
  clock_->advance(3);
  // Another program copies at 3 seconds. Ten more seconds pass the delay, yet its text stays
  // because the clipboard no longer holds the application's copy.
  copyElsewhere("a recipe from the browser");
  clock_->advance(10);
  EXPECT_EQ(paste(), "a recipe from the browser");

  delegate().copyToPasteboard(platform::SecretText("s3cret pass"), true);
  delegate().willTerminate(false, [] {});
  EXPECT_EQ(paste(), "") << "a waiting copy is emptied at quit";
  // Detaches before destroying, as TearDown does; TearDown's own steps then find nothing left to
  // release.
  app_->setDelegate(nullptr);
  delegate_.reset();
  app_.reset();
}

}  // namespace
}  // namespace corvane::apptest

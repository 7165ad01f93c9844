// Alerts, action sheets, the busy overlay and the edit menu.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Pasteboard.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BusyOverlay.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/TestScreens.h"

namespace corvane::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The one recorder serves both dialog kinds. Each clickedButtonAtIndex overload is picked by the
// dialog's type. Declaring didDismissWithButtonIndex for AlertView would hide the
// ActionSheetDelegate version, so the using line brings it back.
struct Recorder : AlertViewDelegate, ActionSheetDelegate {
  std::vector<std::string> calls;
  void clickedButtonAtIndex(AlertView& a, size_t i) override { calls.push_back("alert clicked " + a.buttonTitle(i)); }
  void didDismissWithButtonIndex(AlertView&, size_t i) override { calls.push_back("alert dismissed " + std::to_string(i)); }
  void clickedButtonAtIndex(ActionSheet& s, size_t i) override { calls.push_back("sheet clicked " + s.buttonTitle(i)); }
  using ActionSheetDelegate::didDismissWithButtonIndex;
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counting selections lets the tests prove that taps under a dialog never reach the list.
    list_->onSelect = [this](IndexPath) { ++selections_; };
    app_.window().setRootViewController(list_);
  }
  Application app_;
  // Members are built in declaration order, so app_ exists before the driver is given it.
  HeadlessDriver driver_{app_};
  std::shared_ptr<testing::ListScreen> list_ =
      std::make_shared<testing::ListScreen>("Files", std::vector<testing::ListScreen::Section>{{"", {"a.kdb"}, ""}});
  int selections_ = 0;
  Recorder recorder_;
};

TEST_F(DialogTest, AlertButtonsCancelFirstAndTheDelegateHearsClickThenDismissal) {
  {
    auto alert = std::make_shared<AlertView>("Closing File", "Are you sure you want to leave the password file?", &recorder_,
                                             "No", std::vector<std::string>{"Yes"});
    alert->show();
  }  // the window keeps it
  // The cancel button "No" comes first in the alert's row, then the other titles.
  EXPECT_THAT(driver_.screen(), HasSubstr("Alert: Closing File\nAre you sure you want to leave the password file?\n[No] [Yes]"));
  EXPECT_THROW(driver_.tap("a.kdb"), std::runtime_error) << "the screen beneath is out of reach";
  driver_.choose("Yes");
  // "No" is index 0 and "Yes" index 1. The click reports the title, then the dismissal reports
  // that index.
  EXPECT_THAT(recorder_.calls, ElementsAre("alert clicked Yes", "alert dismissed 1"));
  EXPECT_FALSE(driver_.sees("Closing File"));
}

TEST_F(DialogTest, EscapeChoosesTheCancelButtonAndAnAlertWithoutOneStays) {
  // An action sheet lists its other titles first and cancel last. With three other titles, cancel
  // lands at index 3.
  auto sheet = std::make_shared<ActionSheet>("", &recorder_, "Cancel", std::nullopt,
                                             std::vector<std::string>{"New KDB 1.0 File", "Link with Dropbox", "Upload From Desktop"});
  sheet->show();
  EXPECT_THAT(driver_.screen(), HasSubstr("Sheet:\n[New KDB 1.0 File] [Link with Dropbox] [Upload From Desktop] [Cancel]"));
  EXPECT_EQ(sheet->cancelButtonIndex(), 3u);
  // The driver's cancel picks the dialog's cancel button. Recorder only overrides the sheet's
  // click, so only that entry is recorded.
  driver_.cancel();
  EXPECT_THAT(recorder_.calls, ElementsAre("sheet clicked Cancel"));

  auto noCancel = std::make_shared<AlertView>("Listening", "Start your WiFi adapter and try again", &recorder_, std::nullopt,
                                              std::vector<std::string>{"Done"});
  noCancel->show();
  // With no cancel button, the window's cancel reports false and the alert stays up.
  EXPECT_FALSE(app_.window().cancel());
  EXPECT_TRUE(noCancel->isVisible());
  noCancel->dismiss(0);
  EXPECT_FALSE(driver_.sees("Listening"));
  EXPECT_EQ(recorder_.calls.back(), "alert dismissed 0") << "a dismissal from the program is no click";
}

TEST_F(DialogTest, LaterAlertShowsFirstThenTheEarlierComesBack) {
  // Both temporaries go out of scope at the end of their statements, yet they stay on screen. The
  // later one is shown first.
  std::make_shared<AlertView>("", "first", nullptr, "OK")->show();
  std::make_shared<AlertView>("", "second", nullptr, "OK")->show();
  EXPECT_TRUE(driver_.sees("second"));
  driver_.choose("OK");
  EXPECT_TRUE(driver_.sees("first"));
  driver_.choose("OK");
  // Once both are chosen, no dialog remains in the layout.
  EXPECT_FALSE(driver_.layout().dialog.has_value());
}

TEST_F(DialogTest, BusyOverlayKeepsTheUserOutUntilDismissed) {
  auto busy = std::make_unique<BusyOverlay>("Linking");
  busy->show();
  EXPECT_THAT(driver_.screen(), HasSubstr("(busy: Linking)"));
  // The overlay blocks taps, so the list's selection count stays at 0.
  EXPECT_THROW(driver_.tap("a.kdb"), std::runtime_error);
  EXPECT_EQ(selections_, 0);
  busy.reset();  // going away takes it off the screen
  driver_.tap("a.kdb");
  EXPECT_EQ(selections_, 1);
}

TEST_F(DialogTest, EditMenuCopiesOntoThePasteboardAndEscapeHidesIt) {
  // The general pasteboard is shared by the whole process, so the change count is compared with
  // its earlier value rather than a fixed number.
  Pasteboard& pasteboard = Pasteboard::generalPasteboard();
  int64_t before = pasteboard.changeCount();
  app_.window().editMenu().showCopy("hunter2", true);
  EXPECT_THAT(driver_.screen(), HasSubstr("Menu:\n[Copy]"));
  // Choosing Copy writes the text, bumps the change count and closes the menu.
  driver_.choose("Copy");
  EXPECT_EQ(pasteboard.string(), "hunter2");
  EXPECT_GT(pasteboard.changeCount(), before);
  EXPECT_FALSE(driver_.layout().dialog.has_value());

  app_.window().editMenu().showCopy("other");
  // Cancelling hides the menu without copying, so "hunter2" is still on the pasteboard afterwards.
  driver_.cancel();
  EXPECT_FALSE(app_.window().editMenu().isVisible());
  EXPECT_EQ(pasteboard.string(), "hunter2");
}

}  // namespace
}  // namespace corvane::platform

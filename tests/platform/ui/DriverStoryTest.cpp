// The headless driver as screen tests use it: a file list, a password prompt
// whose check runs on a background thread, and the groups behind it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/TestScreens.h"

namespace corvane::platform {
namespace {

using ::testing::HasSubstr;

class PromptScreen : public testing::ListScreen, public TextFieldDelegate {
 public:
  // The grouped list has one section with a single empty row, which cellForRow fills with the
  // password field.
  explicit PromptScreen(std::function<void()> opened) : ListScreen("", {{"Password of File a.kdb", {""}, ""}}, TableView::Style::Grouped), opened_(std::move(opened)) {
    password.setPlaceholder("Master Password");
    password.setSecureTextEntry(true);
    password.setReturnKeyType(TextField::ReturnKeyType::Done);
    password.setDelegate(this);
    ok.setAction([this] { okClicked(); });
    cancel.setAction([this] { dismissModalViewController(true); });
    // The progress view stays hidden until a check is running.
    progress.setHidden(true);
  }
  void loadView() override {
    // The base builds the table first; the buttons and progress view are added after it.
    ListScreen::loadView();
    addSubview(ok);
    addSubview(cancel);
    addSubview(progress);
  }
  // Focus moves to the field on appearance, so the story can type right after tapping the file
  // without tapping the field.
  void viewDidAppear(bool) override { password.becomeFirstResponder(); }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
    auto cell = std::make_shared<TableViewCell>();
    cell->setEditor(&password);
    return cell;
  }
  // Return does the same as OK, which is how the wrong-password test submits.
  bool shouldReturn(TextField&) override {
    okClicked();
    return true;
  }
  void okClicked() {
    // Both buttons are disabled so a second press cannot start another check while one runs.
    ok.setEnabled(false);
    cancel.setEnabled(false);
    progress.setHidden(false);
    // The text is read on the calling thread before the work moves to the background.
    std::string typed = password.text();
    // The shared pointer captured here keeps the screen alive until the result arrives, even if it
    // has been dismissed meanwhile.
    auto self = std::static_pointer_cast<PromptScreen>(shared_from_this());
    RunLoop::performInBackground([self, typed] {
      bool right = typed == "secret";  // stands in for the key derivation
      // The result is posted back to the main thread because finished changes controls and may
      // show an alert.
      RunLoop::performOnMainThread([self, right] { self->finished(right); }, false);
    });
  }
  void finished(bool right) {
    ok.setEnabled(true);
    cancel.setEnabled(true);
    progress.setHidden(true);
    // On a wrong password the alert shows and the screen stays, leaving the typed text in the
    // field.
    if (!right) {
      std::make_shared<AlertView>("", "Master password is not correct", nullptr, "OK")->show();
      return;
    }
    opened_();
  }

  TextField password;
  Button ok{"OK"}, cancel{"Cancel"};
  ProgressView progress;

 private:
  std::function<void()> opened_;
};

class DriverStoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_->onSelect = [this](IndexPath) {
      // Selecting the file presents the prompt modally. Its success callback dismisses the prompt
      // and pushes a screen titled "a" with a "Groups" section.
      files_->presentModalViewController(std::make_shared<PromptScreen>([this] {
        files_->dismissModalViewController(true);
        nav_->pushViewController(std::make_shared<testing::ListScreen>(
                                     "a", std::vector<testing::ListScreen::Section>{{"Groups", {"Internet"}, ""}}),
                                 true);
      }), true);
    };
    app_.window().setRootViewController(nav_);
  }
  Application app_;
  HeadlessDriver driver_{app_};
  std::shared_ptr<testing::ListScreen> files_ =
      std::make_shared<testing::ListScreen>("KDB Files", std::vector<testing::ListScreen::Section>{{"", {"a.kdb"}, ""}});
  // nav_ is declared after files_, so the file list already exists when it becomes the stack's
  // root.
  std::shared_ptr<NavigationController> nav_ = std::make_shared<NavigationController>(files_);
};

TEST_F(DriverStoryTest, TapTheFileTypeThePasswordPressOkSeeTheGroups) {
  // Each driver call returns the driver, so the steps chain.
  driver_.tap("a.kdb").type("secret").tap("OK");
  // The check finishes on a background thread and posts back, so the test waits for the header
  // instead of reading the screen at once.
  EXPECT_TRUE(driver_.waitFor("== Groups =="));
  // The back button carries the previous screen's title.
  EXPECT_THAT(driver_.screen(), HasSubstr("[< KDB Files] a"));
}

TEST_F(DriverStoryTest, WrongPasswordShowsTheAlertAndTheFieldKeepsItsText) {
  driver_.tap("a.kdb").type("wrong").pressReturn();
  ASSERT_TRUE(driver_.waitFor("Master password is not correct"));
  driver_.choose("OK");
  // Five bullets, one for each letter of "wrong", show the field kept its text.
  EXPECT_THAT(driver_.screen(), HasSubstr("> [\u2022\u2022\u2022\u2022\u2022]"));
  // The line ends right after "<OK>", with nothing appended once finished has re-enabled the
  // button.
  EXPECT_THAT(driver_.screen(), HasSubstr("<OK>\n"));
}

TEST_F(DriverStoryTest, FailuresNameWhatIsMissingAndShowTheScreen) {
  try {
    driver_.tap("b.kdb");
    FAIL() << "tapping what is not there must fail";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("nothing shows \"b.kdb\""));
    // The error carries the current screen, which shows the row that does exist.
    EXPECT_THAT(e.what(), HasSubstr("a.kdb >"));
  }
  // With no dialog up and no tab bar, choosing or selecting a tab also throws.
  EXPECT_THROW(driver_.choose("OK"), std::runtime_error);
  EXPECT_THROW(driver_.selectTab("Settings"), std::runtime_error);
}

}  // namespace
}  // namespace corvane::platform

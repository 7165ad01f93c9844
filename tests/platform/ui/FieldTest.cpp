// Text fields, text areas, focus, typing and Return.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/TestScreens.h"

namespace corvane::platform {
namespace {

using ::testing::HasSubstr;

// A log-in form: e-mail, then a secure password, then a comment area.
class FormScreen : public testing::ListScreen, public TextFieldDelegate {
 public:
  // Two sections: "Account" holds the Email and Password rows, and "Comment" holds one empty row
  // for the text area.
  FormScreen() : ListScreen("Link Account", {{"Account", {"Email", "Password"}, ""}, {"Comment", {""}, ""}}, TableView::Style::Grouped) {
    email.setPlaceholder("you@example.com");
    email.setKeyboardType(TextField::KeyboardType::EmailAddress);
    email.setReturnKeyType(TextField::ReturnKeyType::Next);
    email.setDelegate(this);
    password.setPlaceholder("Required");
    password.setSecureTextEntry(true);
    password.setReturnKeyType(TextField::ReturnKeyType::Done);
    password.setDelegate(this);
  }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath p) override {
    auto cell = std::make_shared<TableViewCell>();
    // Section 1 is Comment, so it gets the text area. Rows of section 0 get a label and the
    // matching field.
    if (p.section == 1) {
      cell->setEditor(&comment);
      return cell;
    }
    cell->setText(p.row == 0 ? "Email" : "Password");
    cell->setEditor(p.row == 0 ? static_cast<View*>(&email) : &password);
    return cell;
  }
  bool shouldReturn(TextField& field) override {
    // Return in the e-mail field moves focus to the password. Return in the password records
    // "email/password".
    if (&field == &email) password.becomeFirstResponder();
    else logins.push_back(email.text() + "/" + password.text());
    return true;
  }
  void didChange(TextField&) override { ++changes; }

  TextField email, password;
  TextView comment;
  std::vector<std::string> logins;
  int changes = 0;
};

class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override { app_.window().setRootViewController(form_); }
  Application app_;
  HeadlessDriver driver_{app_};
  std::shared_ptr<FormScreen> form_ = std::make_shared<FormScreen>();
};

TEST_F(FieldTest, TypingGoesToTheFocusedFieldAndSecureEntryShowsBullets) {
  EXPECT_THROW(driver_.type("x"), std::runtime_error) << "nothing has the focus yet";
  // Tapping the placeholder text focuses the e-mail field.
  driver_.tap("you@example.com").type("ann@example.com").pressReturn();
  EXPECT_TRUE(form_->password.isFirstResponder()) << "Return in the e-mail field moves on";
  driver_.type("s\u00e9");
  // Two characters typed show as two bullets.
  EXPECT_THAT(driver_.screen(), HasSubstr("> Password: [\u2022\u2022]"));
  driver_.backspace();
  EXPECT_EQ(form_->password.text(), "s") << "one Backspace takes the whole accented letter";
  driver_.type("ecret").pressReturn();
  EXPECT_EQ(form_->logins, std::vector<std::string>{"ann@example.com/secret"});
  // A change is counted once per call, not per character. The 15-character address counts 1, "s"
  // plus the accented letter 1, Backspace 1, "ecret" 1, for 4.
  EXPECT_EQ(form_->changes, 4) << "two typings, one deletion, one more typing";
}

TEST_F(FieldTest, DisabledFieldsRefuseFocusAndLoseIt) {
  // Tapping the placeholder "Required" focuses the password field.
  driver_.tap("Required");
  // Disabling the field also takes its focus away.
  form_->password.setEnabled(false);
  EXPECT_FALSE(form_->password.isFirstResponder());
  EXPECT_THROW(driver_.tap("Required"), std::runtime_error);
  EXPECT_FALSE(form_->password.becomeFirstResponder());
  // A disabled empty field shows its placeholder in parentheses, followed by "(disabled)".
  EXPECT_THAT(driver_.screen(), HasSubstr("Password: [(Required)] (disabled)"));
}

TEST_F(FieldTest, ClearsOnBeginEditingEmptiesTheField) {
  form_->password.setText("old");
  // The flag is set after the text, so only beginning to edit clears "old".
  form_->password.setClearsOnBeginEditing(true);
  driver_.tap("Password");
  EXPECT_EQ(form_->password.text(), "");
}

TEST_F(FieldTest, TextAreaTakesSeveralLines) {
  // tapFieldUnder focuses the field beneath the "Comment" header. In a text area, Return adds a
  // line break instead of ending the input.
  driver_.tapFieldUnder("Comment").type("first").pressReturn().type("second");
  EXPECT_EQ(form_->comment.text(), "first\nsecond");
  // The text area is drawn in double brackets, with its lines kept.
  EXPECT_THAT(driver_.screen(), HasSubstr("== Comment ==\n> [[first\nsecond]]"));
  EXPECT_THROW(driver_.tapFieldUnder("Nothing"), std::runtime_error);
}

TEST_F(FieldTest, NoTypingWhileAnAlertIsUpOrIntoAFieldNoLongerOnScreen) {
  driver_.tap("Required");
  auto alert = std::make_shared<AlertView>("", "Passwords don't match", nullptr, "OK");
  alert->show();
  // Typing through the window directly, past the driver, still does not reach the field while the
  // alert is up.
  app_.window().typeText("x");
  EXPECT_EQ(form_->password.text(), "");
  // Once the alert is gone, the password field takes typing again.
  driver_.choose("OK").type("y");
  EXPECT_EQ(form_->password.text(), "y");

  auto nav = std::make_shared<NavigationController>(std::make_shared<testing::ListScreen>("Other"));
  // Replacing the root removes the form, so its field no longer takes typing.
  app_.window().setRootViewController(nav);
  app_.window().typeText("z");
  EXPECT_EQ(form_->password.text(), "y");
}

}  // namespace
}  // namespace corvane::platform

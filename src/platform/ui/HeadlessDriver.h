#pragma once

#include <string>
#include <string_view>

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

class Application;

// Drives the application's window as a user would, without a terminal, for
// screen tests: find things by the text they show, tap them, type, answer
// dialogs, and read the whole screen as plain text.
//
//   driver.tap("Passwords").tap("Master Password").type("secret").tap("OK");
//   EXPECT_TRUE(driver.waitFor("Groups"));
//
// A step that cannot be done (nothing shows that text, two things do, the
// thing does nothing, no field has the focus) throws std::runtime_error whose
// message holds the screen as it was.
class HeadlessDriver {
 public:
  // Makes the application's window key and visible.
  explicit HeadlessDriver(Application& application);

  ScreenLayout layout();
  std::string screen();
  bool sees(std::string_view text);
  // Runs the main run loop until the text is on screen or the time is up.
  bool waitFor(std::string_view text, double seconds = 5);
  // Runs the main run loop until the text is gone or the time is up.
  bool waitUntilGone(std::string_view text, double seconds = 5);

  // The element showing the text (a row's text, a field's label or
  // placeholder, a button's title, a header's title).
  ScreenLayout::Element element(std::string_view text);

  // Taps what shows the text: a dialog's button while a dialog is up, else a
  // navigation bar button or an element (a field takes the focus).
  HeadlessDriver& tap(std::string_view text);
  // Puts the focus in the first field or text area below the header titled
  // so (for editors without a label of their own, such as a comment area).
  HeadlessDriver& tapFieldUnder(std::string_view headerTitle);
  // Taps the add button (or other button) of the header titled so.
  HeadlessDriver& tapHeaderButton(std::string_view headerTitle);
  // Taps a row's detail button.
  HeadlessDriver& tapAccessory(std::string_view rowText);
  // Deletes a row (edit mode).
  HeadlessDriver& remove(std::string_view rowText);
  // Types into the field that has the focus.
  HeadlessDriver& type(std::string_view text);
  HeadlessDriver& backspace();
  HeadlessDriver& pressReturn();
  // Chooses a button of the dialog (alert, action sheet, edit menu) on screen.
  HeadlessDriver& choose(std::string_view buttonTitle);
  HeadlessDriver& selectTab(std::string_view title);
  HeadlessDriver& goBack();
  // Escape: cancels a dialog, ends a search or goes back.
  HeadlessDriver& cancel();

 private:
  [[noreturn]] void fail(const std::string& what);
  void settle();

  Application& application_;
};

}  // namespace corvane::platform

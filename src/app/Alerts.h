#pragma once

#include <string>

namespace corvane {

// The screens' one-button message boxes.
class Alerts {
 public:
  static constexpr const char* kOK = "OK";
  static constexpr const char* kPasswordsDontMatch = "Passwords don't match";
  static constexpr const char* kErrorSavingFile = "Error Saving File";
  // An alert with the title (may be empty), the message and the button "OK".
  static void show(const std::string& title, const std::string& message);
  static void showError(const std::string& message) { show({}, message); }
};

}  // namespace corvane

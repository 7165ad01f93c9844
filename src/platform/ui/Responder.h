#pragma once

#include <string_view>

namespace corvane::platform {

// A view that takes the keyboard focus: typed text, Backspace and Return go to
// the window's first responder.
class Responder {
 public:
  virtual ~Responder() = default;

  virtual bool canBecomeFirstResponder() const { return true; }
  // Takes the focus from the current first responder; false when refused.
  bool becomeFirstResponder();
  // Gives the focus up; nothing has it afterwards.
  void resignFirstResponder();
  bool isFirstResponder() const;

  virtual void insertText(std::string_view utf8) = 0;
  virtual void deleteBackward() = 0;
  virtual void pressReturn() = 0;

  // Called by the window when the focus arrives or leaves.
  virtual void didBecomeFirstResponder() {}
  virtual void didResignFirstResponder() {}

 protected:
  Responder() = default;
  // A responder that goes away gives up the focus first.
  void resignIfFirst();
};

}  // namespace corvane::platform

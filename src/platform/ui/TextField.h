#pragma once

#include <string>

#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace corvane::platform {

class TextField;

// Optional callbacks of a text field.
class TextFieldDelegate {
 public:
  virtual ~TextFieldDelegate() = default;
  // Return was pressed; the answer is ignored, as the platform ignores it.
  virtual bool shouldReturn(TextField&) { return true; }
  virtual void didBeginEditing(TextField&) {}
  virtual void didEndEditing(TextField&) {}
  // The user changed the text (typing or deleting).
  virtual void didChange(TextField&) {}
};

// A one-line text entry, usually inside a table row.
class TextField : public View, public Responder {
 public:
  enum class KeyboardType { Default, EmailAddress, URL };
  enum class ReturnKeyType { Default, Go, Next, Done };
  enum class Autocapitalization { None, Words, Sentences };

  TextField() = default;
  ~TextField() override;

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
  bool isSecureTextEntry() const { return secure_; }
  void setSecureTextEntry(bool secure) { secure_ = secure; }
  bool isEnabled() const { return enabled_; }
  // Disabling a field that has the focus takes the focus away.
  void setEnabled(bool enabled);
  bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
  ReturnKeyType returnKeyType() const { return returnKeyType_; }
  void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
  Autocapitalization autocapitalization() const { return autocapitalization_; }
  void setAutocapitalization(Autocapitalization type) { autocapitalization_ = type; }
  bool autocorrection() const { return autocorrection_; }
  void setAutocorrection(bool on) { autocorrection_ = on; }
  void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

  // The text as shown: one bullet per character for secure entry.
  std::string displayText() const;
  // The label of the Return key ("Return", "Go", "Next", "Done").
  std::string returnKeyLabel() const;

  bool canBecomeFirstResponder() const override { return enabled_; }
  void insertText(std::string_view utf8) override;
  void deleteBackward() override;
  void pressReturn() override;
  void didBecomeFirstResponder() override;
  void didResignFirstResponder() override;

  void layout(ScreenLayout& screen) override;

 private:
  std::string text_;
  std::string placeholder_;
  bool secure_ = false;
  bool enabled_ = true;
  bool clearsOnBeginEditing_ = false;
  KeyboardType keyboardType_ = KeyboardType::Default;
  ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
  Autocapitalization autocapitalization_ = Autocapitalization::Sentences;
  bool autocorrection_ = true;
  TextFieldDelegate* delegate_ = nullptr;
};

}  // namespace corvane::platform

#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/SecretText.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace corvane {

// A one-line entry for a secret (a master password, an entry's password):
// what is typed goes straight into wiped storage and is shown only as
// bullets, one per character.
class SecretField : public platform::View, public platform::Responder {
 public:
  using Action = std::function<void()>;

  SecretField() = default;
  ~SecretField() override;

  const platform::SecretText& text() const { return text_; }
  void setText(platform::SecretText text) { text_ = std::move(text); }
  void clear() { text_.clear(); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
  bool isEnabled() const { return enabled_; }
  // Disabling a field that has the focus takes the focus away.
  void setEnabled(bool enabled);
  // Empties the field when it takes the focus.
  void setClearsOnBeginEditing(bool clears) { clearsOnBeginEditing_ = clears; }
  // The label of the Return key, and what Return does.
  void setReturnKey(std::string label, Action action) {
    returnKey_ = std::move(label);
    onReturn_ = std::move(action);
  }

  bool canBecomeFirstResponder() const override { return enabled_; }
  void insertText(std::string_view utf8) override;
  void deleteBackward() override;
  void pressReturn() override;
  void didBecomeFirstResponder() override;

  void layout(platform::ScreenLayout& screen) override;

 private:
  platform::SecretText text_;
  std::string placeholder_;
  std::string returnKey_ = "Return";
  Action onReturn_;
  bool enabled_ = true;
  bool clearsOnBeginEditing_ = false;
};

}  // namespace corvane

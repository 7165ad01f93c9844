/*
 * Declares a multi-line text area that is both a view and a responder. It can take the focus only
 * while editable, and turning editing off gives the focus up.
 */
#pragma once

#include <string>

#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace corvane::platform {

// A multi-line text area; Return starts a new line.
class TextView : public View, public Responder {
 public:
  TextView() = default;
  ~TextView() override;

  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);

  bool canBecomeFirstResponder() const override { return editable_; }
  void insertText(std::string_view utf8) override;
  void deleteBackward() override;
  void pressReturn() override;

  void layout(ScreenLayout& screen) override;

 private:
  std::string text_;
  // Defaults to true, so a new area accepts typing at once.
  bool editable_ = true;
};

}  // namespace corvane::platform

/*
 * Holds a one-line field's text and edits it while it is the focused responder. Typing and
 * deleting work in whole UTF-8 code points, are refused while disabled, and report each actual
 * change to the delegate. Gaining and losing focus report begin and end of editing.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/ScreenLayout.h"
#include "platform/ui/Utf8.h"

namespace corvane::platform {
namespace {
constexpr const char* kBullet = "\u2022";
}

TextField::~TextField() { resignIfFirst(); }

void TextField::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) resignFirstResponder();
}

std::string TextField::displayText() const {
  if (!secure_) return text_;
  std::string bullets;
  // The count is in code points, so "né" (three bytes) shows two bullets.
  for (size_t i = 0, n = utf8::length(text_); i < n; ++i) bullets += kBullet;
  return bullets;
}

std::string TextField::returnKeyLabel() const {
  switch (returnKeyType_) {
    case ReturnKeyType::Go: return "Go";
    case ReturnKeyType::Next: return "Next";
    case ReturnKeyType::Done: return "Done";
    case ReturnKeyType::Default: break;
  }
  return "Return";
}

void TextField::insertText(std::string_view utf8Text) {
  if (!enabled_) return;
  std::string clean = utf8::printable(utf8Text);
  // Input made only of control characters changes nothing and sends no didChange.
  if (clean.empty()) return;
  text_ += clean;
  if (delegate_) delegate_->didChange(*this);
}

void TextField::deleteBackward() {
  if (!enabled_ || text_.empty()) return;
  utf8::dropLast(text_);
  if (delegate_) delegate_->didChange(*this);
}

void TextField::pressReturn() {
  // The delegate's answer is discarded; without a delegate, Return does nothing.
  if (delegate_) delegate_->shouldReturn(*this);
}

void TextField::didBecomeFirstResponder() {
  // Clearing happens before didBeginEditing and sends no didChange.
  if (clearsOnBeginEditing_) text_.clear();
  if (delegate_) delegate_->didBeginEditing(*this);
}

void TextField::didResignFirstResponder() {
  if (delegate_) delegate_->didEndEditing(*this);
}

void TextField::layout(ScreenLayout& screen) {
  ScreenLayout::Element e;
  e.kind = ScreenLayout::Element::Kind::Field;
  e.value = displayText();
  e.placeholder = placeholder_;
  e.returnKey = returnKeyLabel();
  e.enabled = enabled_;
  e.focused = isFirstResponder();
  e.input = this;
  // Tapping asks for focus; canBecomeFirstResponder() makes that depend on the field being
  // enabled.
  e.tap = [this] { becomeFirstResponder(); };
  screen.add(std::move(e));
}

}  // namespace corvane::platform

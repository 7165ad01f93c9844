/*
 * Edits a multi-line text while focused. Typing keeps only printable bytes, Backspace removes a
 * whole code point and Return appends a newline, each only while editable and without notifying
 * anyone. layout() shows the text with a tap that asks for focus.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/ScreenLayout.h"
#include "platform/ui/Utf8.h"

namespace corvane::platform {

TextView::~TextView() { resignIfFirst(); }

void TextView::setEditable(bool editable) {
  editable_ = editable;
  if (!editable) resignFirstResponder();
}

void TextView::insertText(std::string_view utf8Text) {
  if (editable_) text_ += utf8::printable(utf8Text);
}

void TextView::deleteBackward() {
  if (editable_) utf8::dropLast(text_);
}

void TextView::pressReturn() {
  if (editable_) text_ += '\n';
}

void TextView::layout(ScreenLayout& screen) {
  ScreenLayout::Element e;
  e.kind = ScreenLayout::Element::Kind::TextArea;
  e.value = text_;
  e.enabled = editable_;
  e.focused = isFirstResponder();
  e.input = this;
  e.tap = [this] { becomeFirstResponder(); };
  screen.add(std::move(e));
}

}  // namespace corvane::platform

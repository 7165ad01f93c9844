/*
 * Keeps a secret as it is typed, in SecretText storage, and draws it as a field of bullets. The
 * responder calls feed keys in, and layout reads the text only to count its characters.
 */
#include "app/SecretField.h"

#include "platform/ui/ScreenLayout.h"

namespace corvane {
namespace {
constexpr const char* kBullet = "\u2022";

size_t characterCount(std::string_view text) {
  size_t count = 0;
  // Counts UTF-8 code points by skipping continuation bytes (10xxxxxx), so "é", which is two
  // bytes, counts 1.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}
}  // namespace

SecretField::~SecretField() { resignIfFirst(); }

void SecretField::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) resignFirstResponder();
}

void SecretField::insertText(std::string_view utf8) {
  // A disabled field ignores typing, and deleteBackward ignores it too.
  if (!enabled_) return;
  // Control characters never belong in a password; what remains is appended
  // byte by byte so that no plain copy of the typed text is kept.
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x20 || c == 0x7F) continue;
    text_.push_back(static_cast<char>(c));
  }
}

void SecretField::deleteBackward() {
  if (enabled_ && !text_.empty()) text_.popCharacter();
}

void SecretField::pressReturn() {
  if (onReturn_) onReturn_();
}

void SecretField::didBecomeFirstResponder() {
  // With clearing on, each new focus starts from an empty secret.
  if (clearsOnBeginEditing_) text_.clear();
}

void SecretField::layout(platform::ScreenLayout& screen) {
  platform::ScreenLayout::Element e;
  e.kind = platform::ScreenLayout::Element::Kind::Field;
  for (size_t i = 0, n = characterCount(text_.view()); i < n; ++i) e.value += kBullet;
  e.placeholder = placeholder_;
  e.returnKey = returnKey_;
  e.enabled = enabled_;
  e.focused = isFirstResponder();
  e.input = this;
  // Tapping the field asks for the focus.
  e.tap = [this] { becomeFirstResponder(); };
  screen.add(std::move(e));
}

}  // namespace corvane

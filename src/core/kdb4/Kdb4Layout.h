#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProtectedValue.h"

namespace corvane {

// What the model does not hold of one element's children, kept for the next
// save: their XML text in file order, with one-byte marks where the model's
// own parts go (their meaning depends on the element) and kSecret where a
// protected value of the kept XML goes (held enciphered, in order, in
// secrets()). Control characters cannot occur in XML text, so the marks are
// unambiguous.
class Kdb4Layout {
 public:
  static constexpr char kSecret = '\0';

  void appendMark(char mark) { text_.push_back(mark); }
  void appendRaw(std::string_view xml) { text_.append(xml); }
  void appendSecret(platform::ProtectedValue value) {
    text_.push_back(kSecret);
    secrets_.push_back(std::move(value));
  }
  bool hasMark(char mark) const { return text_.find(mark) != std::string::npos; }
  bool empty() const { return text_.empty(); }

  const std::string& text() const { return text_; }
  const std::vector<platform::ProtectedValue>& secrets() const { return secrets_; }
  void shrink() { text_.shrink_to_fit(); }

  // Mark meanings: a group's children.
  static constexpr char kGroupUUID = 1, kGroupName = 2, kGroupIcon = 3, kGroupTimes = 4, kGroupChildren = 5;
  // An entry's children.
  static constexpr char kEntryUUID = 1, kEntryIcon = 3, kEntryTimes = 4, kEntryString = 6, kEntryHistory = 7;
  // The children of Times.
  static constexpr char kCreation = 1, kLastMod = 2, kLastAccess = 3, kExpiry = 4, kExpires = 5;

  // XML escaping of text and attribute values.
  static void escapeTo(std::string& out, std::string_view text);

 private:
  std::string text_;
  std::vector<platform::ProtectedValue> secrets_;
};

}  // namespace corvane

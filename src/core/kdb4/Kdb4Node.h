#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ProtectedValue.h"

namespace corvane {

// An element of the document outside the groups and entries (Meta, deleted
// objects, anything unknown), kept whole for the next save: name, its
// attributes as XML text, its text or, when marked protected, its
// deciphered value held enciphered, and its child elements.
struct Kdb4Node {
  std::string name;
  std::string attributes;  // " A=\"v\"" ... as XML, Protected="True" included
  std::string text;
  std::optional<platform::ProtectedValue> secret;
  std::vector<Kdb4Node> children;
  // Where the model's own part goes (Root's group, KeePassFile's Root).
  bool placeholder = false;

  const Kdb4Node* child(std::string_view childName) const {
    for (const auto& c : children) {
      if (c.name == childName) return &c;
    }
    return nullptr;
  }
  Kdb4Node* child(std::string_view childName) {
    for (auto& c : children) {
      if (c.name == childName) return &c;
    }
    return nullptr;
  }
};

}  // namespace corvane

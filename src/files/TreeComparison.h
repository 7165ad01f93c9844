#pragma once

#include <optional>
#include <string>

namespace corvane {

class KdbTree;

// Compares two trees through the model interfaces: the group hierarchy in
// order, and per group and entry every field the model shows (names, texts,
// password, icon, time stamps to the second, expiry, extra fields, hidden
// entries). A save reads its file back and compares it with the tree it meant
// to write.
class TreeComparison {
 public:
  // nullopt when the trees agree, else a short description of the first
  // difference, naming the field (never a value: values may be secrets).
  static std::optional<std::string> firstDifference(const KdbTree& expected, const KdbTree& actual);
};

}  // namespace corvane

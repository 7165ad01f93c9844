#pragma once

namespace corvane {

class KdbEntry;
class KdbGroup;
class KdbTree;

// Whether a screen's entry or group is still part of the open database
// (compares addresses only: it never touches what it looks for).
class TreeSearch {
 public:
  static bool containsEntry(const KdbTree& tree, const KdbEntry* entry);
  static bool containsGroup(const KdbTree& tree, const KdbGroup* group);
};

}  // namespace corvane

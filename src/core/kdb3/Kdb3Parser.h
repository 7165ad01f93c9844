#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kdb3/Kdb3Entry.h"
#include "core/kdb3/Kdb3Group.h"
#include "core/kdb3/Kdb3Tree.h"

namespace corvane {

class InputDataSource;

// Reads the decrypted KDB 1.x body: group records, then entry records, and
// rebuilds the tree from the groups' levels.
class Kdb3Parser {
 public:
  using Groups = std::vector<std::unique_ptr<Kdb3Group>>;
  using Levels = std::vector<uint16_t>;
  using Entries = std::vector<std::unique_ptr<Kdb3Entry>>;

  std::unique_ptr<Kdb3Tree> parse(InputDataSource& input, uint32_t numGroups, uint32_t numEntris);

  void read(InputDataSource& input, Groups& groups, Levels& levels, uint32_t numOfGroups);
  // Attaches each entry to the first group (in file order) with its group
  // identifier; returns the entries whose group does not exist.
  Entries read(InputDataSource& input, uint32_t numOfEntries, const Groups& groups);
  // Moves the groups into a new tree under a "$ROOT$" pseudo-group.
  std::unique_ptr<Kdb3Tree> buildTree(Groups& groups, const Levels& levels);
};

}  // namespace corvane

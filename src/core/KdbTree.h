#pragma once

#include "core/KdbGroup.h"

namespace corvane {

// A loaded database: owns the root group.
class KdbTree {
 public:
  virtual ~KdbTree() = default;
  virtual KdbGroup* getRoot() const = 0;
  // True when the group is the database's recycle bin.
  virtual bool isRecycleBin(const KdbGroup* group) const = 0;
};

}  // namespace corvane

#pragma once

#include <memory>

#include "core/KdbFormat.h"
#include "core/KdbGroup.h"

namespace corvane {

// A loaded database: owns the root group.
class KdbTree {
 public:
  virtual ~KdbTree() = default;
  virtual KdbGroup* getRoot() const = 0;
  // True when the group is the database's recycle bin.
  virtual bool isRecycleBin(const KdbGroup* group) const = 0;
  virtual KdbFormat format() const = 0;

  // A new, unattached group / entry of this tree's format with a fresh
  // identifier and all times "now"; the caller adds it to parent with
  // addSubGroup / addEntry.
  virtual std::unique_ptr<KdbGroup> createGroup(KdbGroup& parent) = 0;
  virtual std::unique_ptr<KdbEntry> createEntry(KdbGroup& parent) = 0;
};

}  // namespace corvane

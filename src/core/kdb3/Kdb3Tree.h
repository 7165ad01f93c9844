#pragma once

#include <memory>

#include "core/KdbTree.h"
#include "core/kdb3/Kdb3Entry.h"
#include "core/kdb3/Kdb3Group.h"

namespace corvane {

// A KDB 1.x database: a root pseudo-group (never stored) holding the
// top-level groups, and the entries whose group the file lacks.
class Kdb3Tree : public KdbTree {
 public:
  static constexpr const char* kRecycleBinName = "Backup";
  static constexpr const char* kReaderRootName = "$ROOT$";
  static constexpr const char* kNewRootName = "%ROOT%";
  // The localisation key of the one group of a new database.
  static constexpr const char* kNewGroupName = "Internet";

  Kdb3Tree() = default;

  KdbGroup* getRoot() const override { return root_.get(); }
  Kdb3Group* root() const { return root_.get(); }
  void setRoot(std::unique_ptr<Kdb3Group> root) { root_ = std::move(root); }
  // The group named exactly "Backup".
  bool isRecycleBin(const KdbGroup* group) const override;
  KdbFormat format() const override { return KdbFormat::Kdb1; }

  std::unique_ptr<KdbGroup> createGroup(KdbGroup& parent) override;
  std::unique_ptr<KdbEntry> createEntry(KdbGroup& parent) override;

  // Entries in no group: kept so that a save writes them back unchanged.
  const KdbGroup::EntryList& orphans() const { return orphans_; }
  void addOrphan(std::unique_ptr<Kdb3Entry> entry) { orphans_.push_back(std::move(entry)); }

  // The transform rounds of the file this tree was read from (0 for a new
  // tree); a save never weakens a database below what it had.
  uint64_t loadedRounds() const { return loadedRounds_; }
  void setLoadedRounds(uint64_t rounds) { loadedRounds_ = rounds; }

  // A new database: root "%ROOT%" holding one group named "Internet".
  static std::unique_ptr<Kdb3Tree> newTree();

 private:
  std::unique_ptr<Kdb3Group> root_;
  KdbGroup::EntryList orphans_;
  uint64_t loadedRounds_ = 0;
};

}  // namespace corvane

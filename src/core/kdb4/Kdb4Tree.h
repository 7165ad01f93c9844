#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/KdbTree.h"
#include "core/kdb4/Kdb4Entry.h"
#include "core/kdb4/Kdb4Group.h"
#include "core/kdb4/Kdb4Node.h"
#include "core/kdb4/Kdbx4InnerHeader.h"

namespace corvane {

// A KDBX database: the group and entry model, and the rest of the document
// (Meta, deleted objects, anything else) kept for the next save.
class Kdb4Tree : public KdbTree {
 public:
  static constexpr const char* kKeePassFile = "KeePassFile";
  static constexpr const char* kMeta = "Meta";
  static constexpr const char* kRoot = "Root";
  static constexpr const char* kRecycleBinUUID = "RecycleBinUUID";

  // document: the KeePassFile element; its Root child has a placeholder
  // child where the root group goes.
  explicit Kdb4Tree(Kdb4Node document, KdbFormat format = KdbFormat::Kdbx3);
  ~Kdb4Tree() override;
  Kdb4Tree(const Kdb4Tree&) = delete;
  Kdb4Tree& operator=(const Kdb4Tree&) = delete;

  KdbGroup* getRoot() const override { return root_.get(); }
  Kdb4Group* root() const { return root_.get(); }
  void setRoot(std::unique_ptr<Kdb4Group> root) { root_ = std::move(root); }
  const Kdb4Node& document() const { return document_; }
  Kdb4Node& document() { return document_; }
  // The Meta element, or null when the file has none.
  const Kdb4Node* meta() const { return document_.child(kMeta); }

  // The group whose UUID text equals Meta/RecycleBinUUID.
  bool isRecycleBin(const KdbGroup* group) const override;
  KdbFormat format() const override { return format_; }
  // The text of the child of Meta with that name (deciphered when protected).
  std::optional<std::string> getMetaInfo(const std::string& name) const;

  // A new group / entry with the default elements, stamped now; unattached.
  std::unique_ptr<KdbGroup> createGroup(KdbGroup& parent) override;
  std::unique_ptr<KdbEntry> createEntry(KdbGroup& parent) override;
  std::unique_ptr<Kdb4Group> newGroup() const;
  std::unique_ptr<Kdb4Entry> newEntry() const;

  // The transform rounds of the file the tree was read from (0 for a new
  // tree); a save never weakens a database below what it had.
  uint64_t loadedRounds() const { return loadedRounds_; }
  void setLoadedRounds(uint64_t rounds) { loadedRounds_ = rounds; }

  // KDBX 4: the binaries (attachments) of the inner header, which the
  // document's Binary elements refer to by position; saved back in order.
  const std::vector<Kdbx4InnerHeader::Binary>& innerBinaries() const { return innerBinaries_; }
  void setInnerBinaries(std::vector<Kdbx4InnerHeader::Binary> binaries) { innerBinaries_ = std::move(binaries); }
  // KDBX 4: the time stamps of every group and entry in the binary form (see Kdb4Times::useBinaryForm).
  void useBinaryTimes();

 private:
  Kdb4Node document_;
  std::unique_ptr<Kdb4Group> root_;
  uint64_t loadedRounds_ = 0;
  KdbFormat format_;
  std::vector<Kdbx4InnerHeader::Binary> innerBinaries_;
};

}  // namespace corvane

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/KdbTree.h"
#include "core/kdb4/Kdb4Entry.h"
#include "core/kdb4/Kdb4Group.h"
#include "core/kdb4/Kdbx4InnerHeader.h"
#include "platform/xml/XmlDocument.h"

namespace corvane {

// A KDBX database: the whole XML document, kept for as long as the database
// is open, with the group and entry model laid over it.
class Kdb4Tree : public KdbTree {
 public:
  static constexpr const char* kKeePassFile = "KeePassFile";
  static constexpr const char* kMeta = "Meta";
  static constexpr const char* kRoot = "Root";
  static constexpr const char* kRecycleBinUUID = "RecycleBinUUID";

  explicit Kdb4Tree(std::unique_ptr<XmlDocument> document, KdbFormat format = KdbFormat::Kdbx3);
  ~Kdb4Tree() override;
  Kdb4Tree(const Kdb4Tree&) = delete;
  Kdb4Tree& operator=(const Kdb4Tree&) = delete;

  KdbGroup* getRoot() const override { return root_.get(); }
  Kdb4Group* root() const { return root_.get(); }
  void setRoot(std::unique_ptr<Kdb4Group> root) { root_ = std::move(root); }
  XmlDocument& document() const { return *document_; }

  // The group whose UUID text equals Meta/RecycleBinUUID.
  bool isRecycleBin(const KdbGroup* group) const override;
  KdbFormat format() const override { return format_; }
  // The text of the first child of KeePassFile/Meta with that name; found values are remembered.
  std::optional<std::string> getMetaInfo(const std::string& name) const;

  // A new group / entry with its default elements, kept by itself until it
  // is added to a group.
  std::unique_ptr<KdbGroup> createGroup(KdbGroup& parent) override;
  std::unique_ptr<KdbEntry> createEntry(KdbGroup& parent) override;
  std::unique_ptr<Kdb4Group> newGroup() const;
  std::unique_ptr<Kdb4Entry> newEntry() const;

  static XmlElement createStringElement(std::string_view key, std::string_view value, bool isProtected);
  static XmlElement createAutoTypeElement();
  // Times stamped with the current time in the writer's form.
  static XmlElement createTimesElement();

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
  // Declared first: the model refers into the document and goes first.
  std::unique_ptr<XmlDocument> document_;
  std::unique_ptr<Kdb4Group> root_;
  mutable std::map<std::string, std::string> meta_;
  uint64_t loadedRounds_ = 0;
  KdbFormat format_;
  std::vector<Kdbx4InnerHeader::Binary> innerBinaries_;
};

}  // namespace corvane

#pragma once

#include <cstdint>
#include <functional>

#include "core/kdb3/Kdb3Tree.h"
#include "core/stream/OutputStream.h"
#include "platform/Digest.h"
#include "platform/ProtectedValue.h"

namespace corvane {

// Serialises a KDB 1.x tree's body into an encrypting stream: all groups (renumbered
// from 100 in walk order, skipping identifiers that entries in no group
// name), then the visible entries, the entries in no group, then the
// meta-stream entries.
class Kdb3Persist {
 public:
  // out: the encrypting stream; the body is hashed on its way there.
  Kdb3Persist(Kdb3Tree& tree, OutputStream& out) : tree_(tree), out_(out) {}

  // Writes the whole plain body and closes the stream.
  void persist();
  // The SHA-256 of the plain body (after persist()), the header's content hash.
  const platform::Sha256Digest& contentHash() const { return hash_; }

  // The order of the walk: every group below the root once, each before its
  // descendants, the last sibling first.
  static void walk(Kdb3Group& root, const std::function<void(Kdb3Group&)>& visit);

 private:
  void persistGroups(Kdb3Group& root);
  void persistEntries(Kdb3Group& root);
  void persistMetaEntries(Kdb3Group& root);
  void writeGroup(Kdb3Group& group);
  void writeEntry(const Kdb3Entry& entry);
  void appendField(uint16_t type, uint32_t size, const void* bytes);
  void appendText(uint16_t type, const std::optional<std::string>& text);
  void appendSecret(uint16_t type, const platform::ProtectedValue& value);
  void appendDate(uint16_t type, const uint8_t* stamp);

  Kdb3Tree& tree_;
  OutputStream& out_;
  platform::Sha256 sha_;
  platform::Sha256Digest hash_{};
  int32_t groupId_ = 100;
};

}  // namespace corvane

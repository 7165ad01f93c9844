#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/OutputStream.h"
#include "core/kdb4/RandomStream.h"

namespace corvane {

// Copies the mirrored values of every group and entry into the document,
// enciphers the protected values with the save's key stream and writes the
// document's XML to the stream. The document keeps its plain values
// afterwards, whatever happens.
class Kdb4Persist {
 public:
  Kdb4Persist(Kdb4Tree& tree, OutputStream& outputStream, RandomStream& randomStream)
      : tree_(tree), outputStream_(outputStream), randomStream_(randomStream) {}

  void persist();
  // The SHA-256 of the header this save wrote: a document that carries
  // Meta/HeaderHash gets it, since readers check it against the header.
  void setHeaderHash(std::string base64) { headerHash_ = std::move(base64); }
  void updateGroup(Kdb4Group& group);
  void updateEntry(Kdb4Entry& entry);

 private:
  // Plain values replaced by their enciphered form, to be put back after serialising.
  using Replaced = std::vector<std::pair<XmlElement, std::string>>;
  void encodeProtected(const XmlElement& element, Replaced& replaced);

  Kdb4Tree& tree_;
  OutputStream& outputStream_;
  RandomStream& randomStream_;
  std::optional<std::string> headerHash_;
};

}  // namespace corvane

#pragma once

#include <optional>
#include <string>

#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/RandomStream.h"
#include "core/stream/OutputStream.h"

namespace corvane {

// Writes a KDBX tree's document to a stream: the kept parts as they came,
// the model's parts in their places, every protected value enciphered with
// the save's key stream on its way out.
class Kdb4Persist {
 public:
  Kdb4Persist(Kdb4Tree& tree, OutputStream& outputStream, RandomStream& randomStream)
      : tree_(tree), outputStream_(outputStream), randomStream_(randomStream) {}

  void persist();
  // The SHA-256 of the header this save wrote: a document that carries
  // Meta/HeaderHash gets it, since readers check it against the header.
  void setHeaderHash(std::string base64) { headerHash_ = std::move(base64); }

 private:
  void writeNode(const Kdb4Node& node);
  void writeGroup(const Kdb4Group& group);
  void writeEntry(const Kdb4Entry& entry);
  void writeString(const Kdb4Entry& entry, const Kdb4Entry::StringField& field);
  void writeTimes(const Kdb4Times& times);
  void writeLeaf(const char* name, std::string_view text);
  void writeSecret(const platform::SecretBytes& plain);
  // Copies the kept XML from at up to the next mark (enciphering kept
  // protected values); returns the mark, or -1 at limit or the end.
  int copyUntilMark(const Kdb4Layout& layout, size_t& at, size_t& secret, size_t limit = std::string::npos);
  void flushIfFull();

  Kdb4Tree& tree_;
  OutputStream& outputStream_;
  RandomStream& randomStream_;
  std::optional<std::string> headerHash_;
  std::string out_;
};

}  // namespace corvane

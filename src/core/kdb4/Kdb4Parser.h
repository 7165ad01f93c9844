#pragma once

#include <memory>

#include "core/KdbFormat.h"
#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/RandomStream.h"

namespace corvane {

class InputDataSource;

// Builds the KDBX model from the plain document stream in one pass: the XML
// is read as a stream of elements (no document tree is built), every
// protected value is deciphered in document order straight into enciphered
// storage, groups and entries become the model, everything else is kept as
// text for the next save.
class Kdb4Parser {
 public:
  // Deeper nesting is refused (a database nests groups a few levels deep).
  static constexpr int kMaxDepth = 512;

  // The stream must outlive the parser.
  explicit Kdb4Parser(RandomStream& randomStream, KdbFormat format = KdbFormat::Kdbx3)
      : randomStream_(randomStream), format_(format) {}

  // Raises "ParseError"/"Failed to parse database" for malformed XML, a
  // document type declaration or a document without Root/Group; failures of
  // the source pass unchanged.
  std::unique_ptr<Kdb4Tree> parse(InputDataSource& source);

 private:
  RandomStream& randomStream_;
  KdbFormat format_;
};

}  // namespace corvane

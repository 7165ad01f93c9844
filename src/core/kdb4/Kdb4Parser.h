#pragma once

#include <memory>

#include "core/kdb4/Kdb4Tree.h"
#include "core/kdb4/RandomStream.h"

namespace corvane {

class InputDataSource;

// Builds the KDBX model from the plain document stream: parses the XML,
// deciphers every protected value in document order, and walks the groups
// and entries below Root's first Group.
class Kdb4Parser {
 public:
  // The stream must outlive the parser.
  explicit Kdb4Parser(RandomStream& randomStream, KdbFormat format = KdbFormat::Kdbx3)
      : randomStream_(randomStream), format_(format) {}

  // Raises "ParseError"/"Failed to parse database" for malformed XML or a
  // document without Root/Group; failures of the source pass unchanged.
  std::unique_ptr<Kdb4Tree> parse(InputDataSource& source);

  // Deciphers the protected values of the element and everything below it.
  void decodeProtected(const XmlElement& element);
  std::unique_ptr<Kdb4Group> parseGroup(XmlElement element);
  std::unique_ptr<Kdb4Entry> parseEntry(XmlElement element);

 private:
  void decipher(const XmlElement& element);

  RandomStream& randomStream_;
  KdbFormat format_;
};

}  // namespace corvane

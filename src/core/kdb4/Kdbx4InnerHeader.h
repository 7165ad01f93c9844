#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kdb4/RandomStream.h"
#include "platform/ProtectedValue.h"
#include "platform/SecretBytes.h"

namespace corvane {

class InputDataSource;
class OutputStream;

// The inner header of a KDBX 4 payload, in front of the XML document: fields
// of (id: 8 bits, length: 32 bits, data) ended by field 0, giving the inner
// random stream (id and key) and the binaries (attachments) the document
// refers to by their position, each with its protected flag.
struct Kdbx4InnerHeader {
  enum Field : uint8_t { kEnd = 0, kRandomStreamID = 1, kRandomStreamKey = 2, kBinary = 3 };
  static constexpr uint32_t kRandomStreamSalsa20 = 2;
  static constexpr uint32_t kRandomStreamChaCha20 = 3;
  static constexpr uint8_t kBinaryProtected = 0x01;

  struct Binary {
    bool isProtected = false;
    platform::ProtectedValue data;  // attachments are kept enciphered like other secrets
  };

  uint32_t randomStreamId = kRandomStreamChaCha20;
  platform::SecretBytes randomStreamKey;
  std::vector<Binary> binaries;

  // Reads through the end field. Failures: "InvalidHeader"/"InvalidInnerHeader"
  // for a field cut short, an unknown field id or a malformed field;
  // "InvalidHeader"/"InvalidCSRAlgorithm" for a stream id above 3;
  // "Unsupported"/"UnsupportedRandomStreamID" for ids 0 and 1 or a missing id;
  // "InvalidHeader"/"InvalidProtectedStreamKey" when the key is missing.
  static Kdbx4InnerHeader read(InputDataSource& source);
  void write(OutputStream& stream) const;

  // The inner random stream the header names.
  std::unique_ptr<RandomStream> createRandomStream() const;
};

}  // namespace corvane

/*
 * Parses and writes the KDBX 4 inner header inside the decrypted payload. read takes fields up to
 * the end field, keeping the stream key in wiped storage and sealing each binary once read. write
 * emits the stream id, key, binaries and end field in that order. createRandomStream builds the
 * stream that deciphers protected values.
 */
#include "core/kdb4/Kdbx4InnerHeader.h"

#include <algorithm>

#include "core/KdbFailures.h"
#include "core/kdb4/ChaCha20RandomStream.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "core/stream/InputDataSource.h"
#include "core/stream/OutputStream.h"

namespace corvane {
namespace {

constexpr size_t kReadPiece = 1 << 20;

[[noreturn]] void invalid() { throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidInnerHeader); }

// Reads exactly `length` bytes into wiped storage, growing only with what arrives.
platform::SecretBytes take(InputDataSource& source, size_t length) {
  platform::SecretBytes data;
  while (data.size() < length) {
    // Pieces of at most 1 MiB, so a field cut short fails before the rest of its declared length
    // is allocated.
    size_t piece = std::min(kReadPiece, length - data.size());
    size_t at = data.size();
    data.resize(at + piece);
    if (source.readBytes(data.data() + at, static_cast<uint32_t>(piece)) < piece) invalid();
  }
  return data;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

Kdbx4InnerHeader Kdbx4InnerHeader::read(InputDataSource& source) {
  Kdbx4InnerHeader header;
  bool haveId = false;
  bool haveKey = false;
  for (;;) {
    uint8_t head[5];
    if (source.readBytes(head, 5) < 5) invalid();
    uint32_t length = le32(head + 1);
    if (length > INT32_MAX) invalid();
    platform::SecretBytes data = take(source, length);
    switch (head[0]) {
      case kEnd:
        // The end field's data is read and discarded; the id and the key must both have come
        // before it.
        if (!haveId) throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedRandomStreamID);
        if (!haveKey) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidProtectedStreamKey);
        return header;
      case kRandomStreamID:
        if (data.size() != 4) invalid();
        header.randomStreamId = le32(data.data());
        // Only 2 (Salsa20) and 3 (ChaCha20) pass: above 3 is invalid, below 2 unsupported.
        if (header.randomStreamId > kRandomStreamChaCha20) {
          throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidCSRAlgorithm);
        }
        if (header.randomStreamId < kRandomStreamSalsa20) {
          throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedRandomStreamID);
        }
        haveId = true;
        break;
      case kRandomStreamKey:
        if (data.empty()) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidProtectedStreamKey);
        header.randomStreamKey = std::move(data);
        haveKey = true;
        break;
      // Byte 0 holds the flags and the rest is the attachment, so an empty field is refused.
      // Binaries keep file order, which is the position the document refers to.
      case kBinary: {
        if (data.empty()) invalid();
        Binary binary;
        binary.isProtected = (data[0] & kBinaryProtected) != 0;
        binary.data = platform::ProtectedValue::seal(data.span().subspan(1));
        header.binaries.push_back(std::move(binary));
        break;
      }
      default:
        invalid();
    }
  }
}

void Kdbx4InnerHeader::write(OutputStream& stream) const {
  auto field = [&stream](uint8_t id, std::span<const uint8_t> data, const uint8_t* prefix = nullptr) {
    stream.writeInt8(id);
    // For a binary the flag byte counts in the length: a 10-byte attachment is written with length
    // 11.
    stream.writeInt32(static_cast<uint32_t>(data.size() + (prefix ? 1 : 0)));
    if (prefix) stream.write(prefix, 1);
    if (!data.empty()) stream.write(data);
  };
  uint8_t id[4];
  for (int i = 0; i < 4; ++i) id[i] = static_cast<uint8_t>(randomStreamId >> (8 * i));
  field(kRandomStreamID, id);
  field(kRandomStreamKey, randomStreamKey.span());
  for (const Binary& binary : binaries) {
    uint8_t flags = binary.isProtected ? kBinaryProtected : 0;
    // Each attachment is unsealed only while its field is written.
    platform::SecretBytes plain = binary.data.reveal();
    field(kBinary, plain.span(), &flags);
  }
  field(kEnd, {});
}

std::unique_ptr<RandomStream> Kdbx4InnerHeader::createRandomStream() const {
  // Any other id gives ChaCha20; after read that can only be 3.
  if (randomStreamId == kRandomStreamSalsa20) return std::make_unique<Salsa20RandomStream>(randomStreamKey.span());
  return std::make_unique<ChaCha20RandomStream>(randomStreamKey.span());
}

}  // namespace corvane

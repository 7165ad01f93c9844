/*
 * Converts the fixed 124-byte KDB 1.x header between bytes and fields, with every integer
 * little-endian at the offsets Kdb3Header declares. decode and encode mirror each other field by
 * field, and together their offsets cover all 124 bytes, so encoding a decoded header gives back
 * the same bytes. readAfterSignature fills a buffer from the flags offset onward and hands it to
 * decode.
 */
#include "core/kdb3/Kdb3Header.h"

#include <algorithm>

#include "core/stream/ByteOrder.h"
#include "core/stream/InputDataSource.h"

namespace corvane {

Kdb3Header Kdb3Header::decode(std::span<const uint8_t, kSize> bytes) {
  const uint8_t* b = bytes.data();
  Kdb3Header h;
  h.signature1 = loadLE32(b + kSignature1Offset);
  h.signature2 = loadLE32(b + kSignature2Offset);
  h.flags = loadLE32(b + kFlagsOffset);
  h.version = loadLE32(b + kVersionOffset);
  std::copy_n(b + kMasterSeedOffset, 16, h.masterSeed.begin());
  std::copy_n(b + kEncryptionIVOffset, 16, h.encryptionIV.begin());
  h.groupCount = loadLE32(b + kGroupCountOffset);
  h.entryCount = loadLE32(b + kEntryCountOffset);
  std::copy_n(b + kContentHashOffset, 32, h.contentHash.begin());
  std::copy_n(b + kTransformSeedOffset, 32, h.transformSeed.begin());
  h.transformRounds = loadLE32(b + kTransformRoundsOffset);
  return h;
}

Kdb3Header Kdb3Header::readAfterSignature(InputDataSource& source) {
  std::array<uint8_t, kSize> bytes{};
  // The caller has already consumed the signatures, so the source's bytes land from offset 8, and
  // signature1 and signature2 decode as zero.
  uint8_t* rest = bytes.data() + kFlagsOffset;
  // 124 − 8 = 116 bytes.
  uint32_t wanted = static_cast<uint32_t>(kSize - kFlagsOffset);
  // One read per field would stop at the same place: a short file leaves zeros.
  uint32_t got = 0;
  while (got < wanted) {
    uint32_t n = source.readBytes(rest + got, wanted - got);
    // A read of zero means the data has ended; without this break the loop would spin forever on a
    // truncated file.
    if (n == 0) break;
    got += n;
  }
  return decode(bytes);
}

std::array<uint8_t, Kdb3Header::kSize> Kdb3Header::encode() const {
  std::array<uint8_t, kSize> bytes{};
  uint8_t* b = bytes.data();
  storeLE32(b + kSignature1Offset, signature1);
  storeLE32(b + kSignature2Offset, signature2);
  storeLE32(b + kFlagsOffset, flags);
  storeLE32(b + kVersionOffset, version);
  std::copy(masterSeed.begin(), masterSeed.end(), b + kMasterSeedOffset);
  std::copy(encryptionIV.begin(), encryptionIV.end(), b + kEncryptionIVOffset);
  storeLE32(b + kGroupCountOffset, groupCount);
  storeLE32(b + kEntryCountOffset, entryCount);
  std::copy(contentHash.begin(), contentHash.end(), b + kContentHashOffset);
  std::copy(transformSeed.begin(), transformSeed.end(), b + kTransformSeedOffset);
  storeLE32(b + kTransformRoundsOffset, transformRounds);
  return bytes;
}

}  // namespace corvane

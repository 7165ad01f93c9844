/*
 * Reads and writes the outer header of KDBX 4.x files. read takes the version and each field in
 * turn, checks it on arrival, and keeps every consumed byte after the two signatures in bytes. It
 * then checks the stored SHA-256 against hash() and keeps the stored HMAC for the reader to check
 * once keys exist. serialize rebuilds bytes from the fields, so hash() and hmac() reflect whatever
 * bytes holds when they are called.
 */
#include "core/kdb4/Kdbx4Header.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/stream/InputDataSource.h"
#include "platform/Digest.h"

namespace corvane {
namespace {

constexpr size_t kSeedSize = 32;
constexpr size_t kReadPiece = 1 << 16;
constexpr uint8_t kEndOfHeaderBytes[4] = {0x0D, 0x0A, 0x0D, 0x0A};

[[noreturn]] void invalid(const char* reason) { throw KdbFailure(FailureCode::InvalidHeader, reason); }

void appendLE32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Reads exactly `length` bytes, appending them to `bytes`; "TruncatedHeader"
// when the source ends first. Memory grows only with what arrives.
std::vector<uint8_t> take(InputDataSource& source, size_t length, std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> data;
  while (data.size() < length) {
    // Pieces of at most 64 KiB: a declared length of 200000 is read as 65536, 65536, 65536 and
    // 3392, so memory grows only as data arrives.
    size_t piece = std::min(kReadPiece, length - data.size());
    size_t at = data.size();
    data.resize(at + piece);
    if (source.readBytes(data.data() + at, static_cast<uint32_t>(piece)) < piece) invalid(failure::kTruncatedHeader);
  }
  // Every byte taken joins the running copy the hash covers.
  bytes.insert(bytes.end(), data.begin(), data.end());
  return data;
}

void writeField(std::vector<uint8_t>& out, uint8_t id, const std::vector<uint8_t>& data) {
  out.push_back(id);
  appendLE32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

Kdbx4Header Kdbx4Header::read(InputDataSource& source, uint32_t signature2,
                              const std::function<void()>& afterVersion) {
  Kdbx4Header header;
  header.signature2 = signature2;
  // The caller already consumed the signatures, so they are put back first.
  appendLE32(header.bytes, KdbReaderFactory::kSignature1);
  appendLE32(header.bytes, signature2);
  std::vector<uint8_t> version = take(source, 4, header.bytes);
  header.version = le32(version.data());
  if ((header.version & kMajorVersionMask) != kVersion4) {
    throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedVersion);
  }
  if (afterVersion) afterVersion();

  bool haveCipher = false;
  for (bool end = false; !end;) {
    std::vector<uint8_t> fieldHead = take(source, 5, header.bytes);
    uint8_t id = fieldHead[0];
    uint32_t length = le32(fieldHead.data() + 1);
    // Lengths above INT32_MAX fail before any read.
    if (length > INT32_MAX) invalid(failure::kTruncatedHeader);
    std::vector<uint8_t> data = take(source, length, header.bytes);
    // A repeated field overwrites the earlier one, and every field, the comment too, counts toward
    // the hash.
    switch (id) {
      case kEndOfHeader:
        end = true;
        break;
      case kComment:
        break;
      case kCipherID:
        if (data.size() != 16) invalid(failure::kInvalidCipherId);
        if (std::equal(data.begin(), data.end(), kAesUuid.begin())) {
          header.cipher = Cipher::Aes256;
        } else if (std::equal(data.begin(), data.end(), kChaCha20Uuid.begin())) {
          header.cipher = Cipher::ChaCha20;
        } else {
          throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedCipher);
        }
        haveCipher = true;
        break;
      case kCompressionFlags:
        if (data.size() != 4) invalid(failure::kInvalidCompression);
        header.compression = le32(data.data());
        // Only 0 (none) and 1 (gzip) pass.
        if (header.compression > kCompressionGzip) invalid(failure::kInvalidCompression);
        break;
      case kMasterSeed:
        if (data.size() != kSeedSize) invalid(failure::kInvalidMasterSeed);
        header.masterSeed = std::move(data);
        break;
      case kEncryptionIV:
        header.encryptionIV = std::move(data);
        break;
      case kKdfParameters:
        header.kdfParameters = std::move(data);
        break;
      case kPublicCustomData:
        header.publicCustomData = std::move(data);
        break;
      default:
        invalid(failure::kInvalidField);
    }
  }
  if (!haveCipher) invalid(failure::kInvalidCipherId);
  if (header.masterSeed.empty()) invalid(failure::kInvalidMasterSeed);
  // Checked after the loop because the size depends on the cipher, which may follow the IV: 12
  // bytes for ChaCha20, 16 for AES.
  if (header.encryptionIV.size() != header.ivSize()) invalid(failure::kInvalidEncryptionIV);

  std::vector<uint8_t> trailer;
  // The 64-byte trailer stays out of bytes: its first 32 bytes are the SHA-256, the last 32 the
  // HMAC.
  take(source, 64, trailer);
  std::array<uint8_t, 32> expected = header.hash();
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  if (CRYPTO_memcmp(expected.data(), trailer.data(), 32) != 0) invalid(failure::kInvalidHeaderHash);
  std::copy(trailer.begin() + 32, trailer.end(), header.storedHmac.begin());
  // Reported after the hash check, so a damaged header shows as such first.
  if (header.kdfParameters.empty()) throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedKdf);
  return header;
}

void Kdbx4Header::serialize() {
  // Fields go out in a fixed order with 32-bit lengths; a comment read from a file is not written
  // back.
  bytes.clear();
  appendLE32(bytes, KdbReaderFactory::kSignature1);
  appendLE32(bytes, signature2);
  appendLE32(bytes, version);
  const auto& uuid = cipher == Cipher::ChaCha20 ? kChaCha20Uuid : kAesUuid;
  writeField(bytes, kCipherID, std::vector<uint8_t>(uuid.begin(), uuid.end()));
  std::vector<uint8_t> flags;
  appendLE32(flags, compression);
  writeField(bytes, kCompressionFlags, flags);
  writeField(bytes, kMasterSeed, masterSeed);
  writeField(bytes, kEncryptionIV, encryptionIV);
  writeField(bytes, kKdfParameters, kdfParameters);
  // Public custom data is written only when present.
  if (publicCustomData) writeField(bytes, kPublicCustomData, *publicCustomData);
  writeField(bytes, kEndOfHeader, std::vector<uint8_t>(std::begin(kEndOfHeaderBytes), std::end(kEndOfHeaderBytes)));
}

std::array<uint8_t, 32> Kdbx4Header::hash() const { return platform::Digest::sha256(bytes); }

HmacSha256::Tag Kdbx4Header::hmac(const Kdbx4Keys& keys) const {
  platform::SecretBytes key = keys.blockKey(Kdbx4Keys::kHeaderBlockIndex);
  HmacSha256 mac(key.span());
  mac.update(bytes);
  return mac.finish();
}

}  // namespace corvane

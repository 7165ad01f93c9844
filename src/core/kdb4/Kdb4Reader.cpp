/*
 * Reads a KDBX 3 file in three stages. First the header fields are read and checked. Then a key is
 * derived from the composite key, or taken as an already transformed key. Last, the payload is
 * decrypted and parsed into a tree: it passes through AES, the start-bytes check, hashed blocks
 * and optional gzip, then reaches the XML parser, which deciphers protected values with the inner
 * key stream the header sets up. Header values kept in members feed the later stages, so the
 * header must be read before the payload. The held tree changes only after the whole payload was
 * read.
 */
#include "core/kdb4/Kdb4Reader.h"

#include <algorithm>
#include <cstring>

#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/kdb4/Arc4RandomStream.h"
#include "core/kdb4/Kdb4Parser.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "core/stream/AESDecryptSource.h"
#include "core/stream/GZipInputData.h"
#include "core/stream/HashedInputData.h"

namespace corvane {
namespace {

constexpr uint32_t kCipherIdSize = 16;
constexpr uint32_t kSeedSize = 32;
constexpr uint32_t kIVSize = 16;

std::vector<uint8_t> readField(InputDataSource& source, uint16_t length) {
  std::vector<uint8_t> data(length);
  // Bytes the source does not deliver stay zero, as for every header read.
  source.readBytes(data.data(), length);
  return data;
}

// Key material goes into secret storage rather than a plain vector.
platform::SecretBytes readSecret(InputDataSource& source, uint16_t length) {
  platform::SecretBytes data(length);
  source.readBytes(data.data(), length);
  return data;
}

// Decrypted data is never longer than what is left of the file: no block can claim more.
std::optional<uint64_t> remainingLength(InputDataSource& source) { return source.remaining(); }

}  // namespace

Kdb4Reader::Kdb4Reader() = default;
Kdb4Reader::~Kdb4Reader() = default;

void Kdb4Reader::readHeader(InputDataSource& source) {
  // Only the upper 16 bits, the major version, are compared: 0x00030001 passes and 0x00040000 is
  // refused.
  uint32_t version = Utils::readInt32LE(source);
  if ((version & kVersionMask) > kMaxVersion) throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedVersion);

  for (;;) {
    // Each field is a one-byte id, a 16-bit little-endian length, then its data; a repeated field
    // replaces the earlier value.
    uint8_t id = Utils::readInt8LE(source);
    uint16_t length = Utils::readInt16LE(source);
    switch (id) {
      case kEndOfHeader:
        // Its data is consumed so the source is left at the first byte of the encrypted payload.
        readField(source, length);
        return;
      case kComment:
        readField(source, length);
        break;
      case kCipherID: {
        if (length != kCipherIdSize) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidCipherId);
        cipherUUID_.emplace(source);
        if (!cipherUUID_->isEqual(UUID::getAESUUID())) {
          throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedCipher);
        }
        break;
      }
      case kCompressionFlags:
        // Read as a 32-bit value; anything above gzip is refused.
        compressionAlgorithm_ = Utils::readInt32LE(source);
        if (compressionAlgorithm_ > kCompressionGzip) {
          throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidCompression);
        }
        break;
      case kMasterSeed:
        if (length != kSeedSize) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidMasterSeed);
        password_.set_masterSeed(readSecret(source, length));
        masterSeedSeen_ = true;
        break;
      case kTransformSeed:
        if (length != kSeedSize) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidTransformSeed);
        password_.set_transformSeed(readSecret(source, length));
        transformSeedSeen_ = true;
        break;
      case kTransformRounds:
        password_.set_rounds(Utils::readInt64LE(source));
        break;
      case kEncryptionIV:
        // IV and start bytes are kept at any length here; their sizes are checked later, in
        // checkHeaderComplete and readPayload.
        encryptionIV_.emplace(length, source);
        break;
      case kProtectedStreamKey:
        protectedStreamKey_ = readSecret(source, length);
        break;
      case kStreamStartBytes:
        streamStartBytes_.emplace(length, source);
        break;
      case kInnerRandomStreamID:
        randomStreamID_ = Utils::readInt32LE(source);
        // A header without this field leaves 0, which createRandomStream refuses.
        if (randomStreamID_ > kRandomStreamSalsa20) {
          throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidCSRAlgorithm);
        }
        break;
      default:
        throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidField);
    }
  }
}

// The IV must fit the cipher and both seeds must be there before anything is decrypted.
void Kdb4Reader::checkHeaderComplete() const {
  if (!masterSeedSeen_) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidMasterSeed);
  if (!transformSeedSeen_) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidTransformSeed);
  if (!encryptionIV_ || encryptionIV_->_size() != kIVSize) {
    throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidEncryptionIV);
  }
}

// Called only after the start bytes matched, so a wrong key reports a decrypt error before any
// problem found here. Arc4 needs a non-empty key, while Salsa20 takes whatever key the header
// gave.
std::unique_ptr<RandomStream> Kdb4Reader::createRandomStream() const {
  std::span<const uint8_t> key;
  if (protectedStreamKey_) key = protectedStreamKey_->span();
  if (randomStreamID_ == kRandomStreamArc4) {
    if (key.empty()) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidProtectedStreamKey);
    return std::make_unique<Arc4RandomStream>(key);
  }
  if (randomStreamID_ == kRandomStreamSalsa20) return std::make_unique<Salsa20RandomStream>(key);
  throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedRandomStreamID);
}

void Kdb4Reader::readHeaderWithin(InputDataSource& source, const LoadOptions& options) {
  readHeader(source);
  checkHeaderComplete();
  // Checked before any key derivation, so a header asking for more rounds than the caller allows
  // fails without running the transform.
  if (password_._rounds() > options.maxTransformRounds) {
    throw KdbFailure(FailureCode::Unsupported, failure::kTooManyRounds);
  }
}

KdbTree* Kdb4Reader::load(InputDataSource& source, const platform::SecretText& password,
                          const std::optional<std::string>& keyfile, const LoadOptions& options) {
  // Progress is attached before the transform, which is where the rounds are spent.
  password_.setProgressReport(progressReport());
  readHeaderWithin(source, options);
  // Taken right after the header, so it counts only the encrypted payload.
  std::optional<uint64_t> payloadLength = remainingLength(source);
  CompositeKey composite = makeCompositeKey(password, keyfile);
  readPayload(source, password_.finalKey(password_.transformedKey(composite.reveal())), payloadLength);
  // Stored only once the payload was read; a failure leaves the earlier composite key in place.
  setCompositeKey(std::move(composite));
  return tree_.get();
}

KdbTree* Kdb4Reader::loadWithTransformedKey(InputDataSource& source, const platform::SecretBytes& transformedKey,
                                            const LoadOptions& options) {
  readHeaderWithin(source, options);
  std::optional<uint64_t> payloadLength = remainingLength(source);
  // The caller's transformed key skips the rounds, and the composite key is left as it was.
  readPayload(source, password_.finalKey(transformedKey), payloadLength);
  return tree_.get();
}

CompositeKey Kdb4Reader::makeCompositeKey(const platform::SecretText& password,
                                          const std::optional<std::string>& keyfile) const {
  return CompositeKey::make(format(), password, keyfile);
}

std::unique_ptr<KdbWriter> Kdb4Reader::writer() const {
  // The save uses at least the default rounds; a file that had more keeps its own count.
  return std::make_unique<Kdb4Writer>(std::max(Kdb4Writer::kDefaultRounds, password_._rounds()));
}

void Kdb4Reader::readPayload(InputDataSource& source, const platform::SecretBytes& finalKey,
                             std::optional<uint64_t> payloadLength) {
  AESDecryptSource decrypted(source, finalKey.data(), encryptionIV_->_bytes());

  uint8_t startBytes[32] = {};
  // The first 32 decrypted bytes must equal the header's start bytes. A short read, a missing or
  // wrongly sized field, or any difference means the key is wrong.
  uint32_t got = decrypted.readBytes(startBytes, 32);
  if (!streamStartBytes_ || got != 32 || streamStartBytes_->_size() != 32 ||
      std::memcmp(startBytes, streamStartBytes_->_bytes(), 32) != 0) {
    throw KdbFailure(FailureCode::DecryptError, failure::kDecryptError);
  }

  // Hashed blocks are bounded by the remaining file length; gzip, when flagged, decompresses on
  // top of them.
  HashedInputData hashed(decrypted, payloadLength);
  std::unique_ptr<GZipInputData> gzip;
  InputDataSource* document = &hashed;
  if (compressionAlgorithm_ == kCompressionGzip) {
    gzip = std::make_unique<GZipInputData>(hashed);
    document = gzip.get();
  }

  auto randomStream = createRandomStream();
  Kdb4Parser parser(*randomStream, format());
  auto tree = parser.parse(*document);

  // The XML parser stops at the end of the document; the blocks after it
  // (at least the terminating one) are still checked.
  platform::SecretBytes scratch(4096);
  // A full 4096-byte read means more may follow; the plaintext drained here lands in secret
  // storage.
  while (hashed.readBytes(scratch.data(), static_cast<uint32_t>(scratch.size())) == scratch.size()) {
  }

  // The held tree is replaced only here, after every check has passed.
  tree->setLoadedRounds(password_._rounds());
  tree_ = std::move(tree);
}

}  // namespace corvane

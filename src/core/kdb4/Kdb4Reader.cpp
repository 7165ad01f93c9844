#include "core/kdb4/Kdb4Reader.h"

#include "core/AESDecryptSource.h"
#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/kdb4/Arc4RandomStream.h"
#include "core/kdb4/GZipInputData.h"
#include "core/kdb4/HashedInputData.h"
#include "core/kdb4/Kdb4Failures.h"
#include "core/kdb4/Kdb4Parser.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "platform/NamedException.h"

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

}  // namespace

Kdb4Reader::Kdb4Reader() = default;
Kdb4Reader::~Kdb4Reader() = default;

void Kdb4Reader::readHeader(InputDataSource& source) {
  uint32_t version = Utils::readInt32LE(source);
  if ((version & kVersionMask) > kMaxVersion) throw NamedException(failure::kUnsupported, failure::kUnsupportedVersion);

  for (;;) {
    uint8_t id = Utils::readInt8LE(source);
    uint16_t length = Utils::readInt16LE(source);
    switch (id) {
      case kEndOfHeader:
        readField(source, length);
        return;
      case kComment:
        readField(source, length);
        break;
      case kCipherID: {
        if (length != kCipherIdSize) throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidCipherId);
        cipherUUID_.emplace(source);
        if (!cipherUUID_->isEqual(UUID::getAESUUID())) {
          throw NamedException(failure::kUnsupported, kdb4failure::kUnsupportedCipher);
        }
        break;
      }
      case kCompressionFlags:
        compressionAlgorithm_ = Utils::readInt32LE(source);
        if (compressionAlgorithm_ > kCompressionGzip) {
          throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidCompression);
        }
        break;
      case kMasterSeed:
        if (length != kSeedSize) throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidMasterSeed);
        password_.set_masterSeed(ByteBuffer(kSeedSize, source));
        masterSeedSeen_ = true;
        break;
      case kTransformSeed:
        if (length != kSeedSize) throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidTransformSeed);
        password_.set_transformSeed(ByteBuffer(kSeedSize, source));
        transformSeedSeen_ = true;
        break;
      case kTransformRounds:
        password_.set_rounds(Utils::readInt64LE(source));
        break;
      case kEncryptionIV:
        encryptionIV_.emplace(length, source);
        break;
      case kProtectedStreamKey:
        protectedStreamKey_ = readField(source, length);
        break;
      case kStreamStartBytes:
        streamStartBytes_.emplace(length, source);
        break;
      case kInnerRandomStreamID:
        randomStreamID_ = Utils::readInt32LE(source);
        if (randomStreamID_ > kRandomStreamSalsa20) {
          throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidCSRAlgorithm);
        }
        break;
      default:
        throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidField);
    }
  }
}

// The IV must fit the cipher and both seeds must be there before anything is decrypted.
void Kdb4Reader::checkHeaderComplete() const {
  if (!masterSeedSeen_) throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidMasterSeed);
  if (!transformSeedSeen_) throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidTransformSeed);
  if (!encryptionIV_ || encryptionIV_->_size() != kIVSize) {
    throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidEncryptionIV);
  }
}

std::unique_ptr<AESDecryptSource> Kdb4Reader::createDecryptedInputDataSource(InputDataSource& source,
                                                                             const ByteBuffer& key) {
  return std::make_unique<AESDecryptSource>(source, key._bytes(), encryptionIV_->_bytes());
}

std::unique_ptr<RandomStream> Kdb4Reader::createRandomStream() const {
  std::span<const uint8_t> key;
  if (protectedStreamKey_) key = *protectedStreamKey_;
  if (randomStreamID_ == kRandomStreamArc4) {
    if (key.empty()) throw NamedException(kdb4failure::kInvalidHeader, kdb4failure::kInvalidProtectedStreamKey);
    return std::make_unique<Arc4RandomStream>(key);
  }
  if (randomStreamID_ == kRandomStreamSalsa20) return std::make_unique<Salsa20RandomStream>(key);
  throw NamedException(failure::kUnsupported, kdb4failure::kUnsupportedRandomStreamID);
}

KdbTree* Kdb4Reader::load(InputDataSource& source, const std::string& password,
                          const std::optional<std::string>& keyfile) {
  password_.setProgressReport(progressReport());
  readHeader(source);
  checkHeaderComplete();

  // Decrypted data is never longer than what is left of the file: no block can claim more.
  std::optional<uint64_t> payloadLength;
  try {
    payloadLength = source.lengthOfRemainingReadbleBytes();
  } catch (const NamedException&) {
  }

  ByteBuffer key = password_.createFinalKey32ForPasssword(password, Utils::kUTF8StringEncoding, 4, keyfile);
  auto decrypted = createDecryptedInputDataSource(source, key);

  ByteBuffer startBytes(32);
  uint32_t got = decrypted->readBytes(startBytes._bytes(), 32);
  if (!streamStartBytes_ || got != 32 || !startBytes.isEqual(*streamStartBytes_)) {
    throw NamedException(failure::kDecryptError, failure::kDecryptError);
  }

  HashedInputData hashed(*decrypted, payloadLength);
  std::unique_ptr<GZipInputData> gzip;
  InputDataSource* document = &hashed;
  if (compressionAlgorithm_ == kCompressionGzip) {
    gzip = std::make_unique<GZipInputData>(hashed);
    document = gzip.get();
  }

  auto randomStream = createRandomStream();
  Kdb4Parser parser(*randomStream);
  auto tree = parser.parse(*document);

  // The XML parser stops at the end of the document; the blocks after it
  // (at least the terminating one) are still checked.
  uint8_t scratch[4096];
  while (hashed.readBytes(scratch, sizeof scratch) == sizeof scratch) {
  }

  tree->setLoadedRounds(password_._rounds());
  tree_ = std::move(tree);
  return tree_.get();
}

}  // namespace corvane

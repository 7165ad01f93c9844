/*
 * Declares the KDBX 3 reader: the constants for the version check and for the compression and
 * inner stream ids, the header field ids, and the members that reading the header fills and
 * decrypting the payload uses. Both load methods read the header and then the payload, and the
 * returned tree stays owned by the reader until releaseTree.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/ByteBuffer.h"
#include "core/KdbPassword.h"
#include "core/KdbReader.h"
#include "platform/UUID.h"
#include "core/kdb4/Kdb4Tree.h"

namespace corvane {

class AESDecryptSource;
class RandomStream;

// Reads a KDBX (major version up to 3) file: the header fields, the key
// derivation, then AES -> hashed blocks -> gzip (when flagged) -> XML.
class Kdb4Reader : public KdbReader {
 public:
  // The major version sits in the upper 16 bits; 3.x is the highest accepted.
  static constexpr uint32_t kVersionMask = 0xFFFF0000;
  static constexpr uint32_t kMaxVersion = 0x00030000;
  static constexpr uint32_t kCompressionNone = 0;
  static constexpr uint32_t kCompressionGzip = 1;
  // Any other inner stream id, 0 included, is refused when the stream is created.
  static constexpr uint32_t kRandomStreamArc4 = 1;
  static constexpr uint32_t kRandomStreamSalsa20 = 2;

  // Values of the one-byte id that opens each header field.
  enum HeaderField : uint8_t {
    kEndOfHeader = 0,
    kComment = 1,
    kCipherID = 2,
    kCompressionFlags = 3,
    kMasterSeed = 4,
    kTransformSeed = 5,
    kTransformRounds = 6,
    kEncryptionIV = 7,
    kProtectedStreamKey = 8,
    kStreamStartBytes = 9,
    kInnerRandomStreamID = 10,
  };

  Kdb4Reader();
  ~Kdb4Reader() override;

  KdbTree* load(InputDataSource& source, const platform::SecretText& password,
                const std::optional<std::string>& keyfile, const LoadOptions& options = {}) override;
  KdbTree* loadWithTransformedKey(InputDataSource& source, const platform::SecretBytes& transformedKey,
                                  const LoadOptions& options = {}) override;
  KdbTree* getKdbTree() const override { return tree_.get(); }
  // The same tree as getKdbTree, typed as a Kdb4Tree.
  Kdb4Tree* _tree() const { return tree_.get(); }
  // Leaves the reader without a tree.
  std::unique_ptr<KdbTree> releaseTree() override { return std::move(tree_); }
  KdbFormat format() const override { return KdbFormat::Kdbx3; }
  CompositeKey makeCompositeKey(const platform::SecretText& password,
                                const std::optional<std::string>& keyfile) const override;
  std::unique_ptr<KdbWriter> writer() const override;

  // Reads and checks the version and the header fields, leaving the source at the payload.
  void readHeader(InputDataSource& source);

 private:
  void readHeaderWithin(InputDataSource& source, const LoadOptions& options);
  void readPayload(InputDataSource& source, const platform::SecretBytes& finalKey,
                   std::optional<uint64_t> payloadLength);
  std::unique_ptr<RandomStream> createRandomStream() const;
  void checkHeaderComplete() const;

  std::optional<UUID> cipherUUID_;
  std::optional<platform::SecretBytes> protectedStreamKey_;
  std::optional<ByteBuffer> encryptionIV_;
  std::optional<ByteBuffer> streamStartBytes_;
  // Set when the seed fields are read; checkHeaderComplete requires both.
  bool masterSeedSeen_ = false;
  bool transformSeedSeen_ = false;
  uint32_t compressionAlgorithm_ = 0;
  // Stays 0 unless the header sets it, and createRandomStream refuses 0.
  uint32_t randomStreamID_ = 0;
  // Holds the seeds and rounds from the header and derives the keys from them.
  KdbPassword password_;
  std::unique_ptr<Kdb4Tree> tree_;
};

}  // namespace corvane

/*
 * Loads KDBX 4 files. readHeader parses the outer header, checks the KDF parameters and public
 * custom data, and records in settings_ what a later save needs. load runs the KDF on the
 * composite key, while loadWithTransformedKey takes a key already transformed. readPayload checks
 * the header HMAC, then reads through HMAC blocks, the outer cipher, optional gzip, the inner
 * header and the XML parser, replacing tree_ only when all succeed.
 */
#include "core/kdb4/Kdbx4Reader.h"

#include <openssl/crypto.h>

#include "core/KdbFailures.h"
#include "core/kdb4/Kdb4Parser.h"
#include "core/kdb4/Kdbx4InnerHeader.h"
#include "core/kdb4/Kdbx4Keys.h"
#include "core/kdb4/Kdbx4Writer.h"
#include "core/stream/AESDecryptSource.h"
#include "core/stream/ChaCha20DecryptSource.h"
#include "core/stream/GZipInputData.h"
#include "core/stream/HmacBlockInputStream.h"

namespace corvane {

void Kdbx4Reader::readHeader(InputDataSource& source, const LoadOptions& options,
                             const std::function<void()>& afterVersion) {
  header_ = Kdbx4Header::read(source, signature2_, afterVersion);
  auto parameters = VariantDictionary::read(header_.kdfParameters);
  if (!parameters) throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidKdfParameters);
  // Public custom data is only checked to be a well-formed dictionary; the raw bytes are kept.
  if (header_.publicCustomData && !VariantDictionary::read(*header_.publicCustomData)) {
    throw KdbFailure(FailureCode::InvalidHeader, failure::kInvalidPublicCustomData);
  }
  Kdf::Limits limits;
  limits.maxRounds = options.maxTransformRounds;
  limits.maxMemoryBytes = options.maxKdfMemoryBytes;
  // Reset first so nothing carries over from an earlier load; writer() clones it to save with the
  // same KDF, cipher, compression and version.
  settings_ = Kdbx4Settings();
  // The load options cap the KDF's rounds and memory.
  settings_.kdf = Kdf::fromParameters(*parameters, limits);
  settings_.kdf->setProgressReport(progressReport());
  settings_.version = header_.version;
  settings_.cipher = header_.cipher;
  settings_.compression = header_.compression;
  settings_.publicCustomData = header_.publicCustomData;
}

KdbTree* Kdbx4Reader::load(InputDataSource& source, const platform::SecretText& password,
                           const std::optional<std::string>& keyfile, const LoadOptions& options) {
  // The key file is read (and a damaged one refused) once the version is
  // known, before the header fields.
  CompositeKey composite;
  readHeader(source, options, [&] { composite = makeCompositeKey(password, keyfile); });
  // Taken right after the header, so it measures the payload alone.
  std::optional<uint64_t> payloadLength = source.remaining();
  readPayload(source, settings_.kdf->transform(composite.reveal()), payloadLength);
  // Passed to setCompositeKey only after readPayload returns, so a failed load does not keep the
  // key.
  setCompositeKey(std::move(composite));
  return tree_.get();
}

KdbTree* Kdbx4Reader::loadWithTransformedKey(InputDataSource& source, const platform::SecretBytes& transformedKey,
                                             const LoadOptions& options) {
  // No callback: no key file is read, and the KDF is built from the header but not run.
  readHeader(source, options, {});
  std::optional<uint64_t> payloadLength = source.remaining();
  readPayload(source, transformedKey, payloadLength);
  return tree_.get();
}

CompositeKey Kdbx4Reader::makeCompositeKey(const platform::SecretText& password,
                                           const std::optional<std::string>& keyfile) const {
  return CompositeKey::make(format(), password, keyfile);
}

std::unique_ptr<KdbWriter> Kdbx4Reader::writer() const { return std::make_unique<Kdbx4Writer>(settings_.clone()); }

void Kdbx4Reader::readPayload(InputDataSource& source, const platform::SecretBytes& transformedKey,
                              std::optional<uint64_t> payloadLength) {
  Kdbx4Keys keys(header_.masterSeed, transformedKey);
  // A wrong key and a damaged header look the same here.
  HmacSha256::Tag hmac = header_.hmac(keys);
  if (CRYPTO_memcmp(hmac.data(), header_.storedHmac.data(), hmac.size()) != 0) {
    throw KdbFailure(FailureCode::DecryptError, failure::kDecryptError);
  }

  HmacBlockInputStream blocks(source, keys, payloadLength);
  std::unique_ptr<InputDataSource> decrypted;
  if (header_.cipher == Kdbx4Header::Cipher::ChaCha20) {
    // Both ciphers take the cipher key and the header IV, whose size the header read already
    // matched to the cipher.
    decrypted = std::make_unique<ChaCha20DecryptSource>(blocks, keys.cipherKey().data(), header_.encryptionIV.data());
  } else {
    decrypted = std::make_unique<AESDecryptSource>(blocks, keys.cipherKey().data(), header_.encryptionIV.data());
  }
  std::unique_ptr<GZipInputData> gzip;
  InputDataSource* document = decrypted.get();
  if (header_.compression == Kdbx4Header::kCompressionGzip) {
    gzip = std::make_unique<GZipInputData>(*decrypted);
    document = gzip.get();
  }

  // The inner header opens the decompressed stream, ahead of the XML.
  Kdbx4InnerHeader inner = Kdbx4InnerHeader::read(*document);
  auto randomStream = inner.createRandomStream();
  Kdb4Parser parser(*randomStream, format());
  auto tree = parser.parse(*document);

  // The XML parser stops at the end of the document; the blocks after it
  // (at least the terminating one, and the cipher's padding) are still checked.
  platform::SecretBytes scratch(4096);
  // Stops at the first short read, which is the end of the decrypted data.
  while (decrypted->readBytes(scratch.data(), static_cast<uint32_t>(scratch.size())) == scratch.size()) {
  }

  // The binaries move into the tree for the next save.
  tree->setInnerBinaries(std::move(inner.binaries));
  tree_ = std::move(tree);
}

}  // namespace corvane

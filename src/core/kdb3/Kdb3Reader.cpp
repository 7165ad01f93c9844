#include "core/kdb3/Kdb3Reader.h"

#include <cstring>

#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Header.h"
#include "core/kdb3/Kdb3Parser.h"
#include "core/kdb3/Kdb3Writer.h"
#include "core/stream/AESDecryptSource.h"
#include "core/stream/StreamSource.h"
#include "platform/Digest.h"
#include "platform/SecretBytes.h"

namespace corvane {
namespace {

// Passes reads through and hashes every byte handed out, so the header's
// content hash can be checked against the body without a second copy of it.
class HashingSource : public StreamSource {
 public:
  explicit HashingSource(InputDataSource& inner) : inner_(inner) {}
  uint32_t readBytes(void* destination, uint32_t length) override {
    uint32_t n = inner_.readBytes(destination, length);
    sha_.update(destination, n);
    return n;
  }
  // Hashes whatever follows the last record, then returns the digest and
  // whether anything did follow.
  std::pair<platform::Sha256Digest, bool> drainAndFinish() {
    platform::SecretBytes scratch(65536);
    uint32_t n;
    bool trailing = false;
    while ((n = readBytes(scratch.data(), static_cast<uint32_t>(scratch.size()))) > 0) trailing = true;
    return {sha_.finish(), trailing};
  }

 private:
  InputDataSource& inner_;
  platform::Sha256 sha_;
};

}  // namespace

Kdb3Reader::Kdb3Reader() = default;
Kdb3Reader::~Kdb3Reader() = default;

void Kdb3Reader::readHeader(InputDataSource& source, KdbPassword& password, const LoadOptions& options) {
  Kdb3Header header = Kdb3Header::readAfterSignature(source);
  if ((header.version & kVersionMask) != kVersion) {
    throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedVersion);
  }
  if ((header.flags & kFlagAes) == 0) throw KdbFailure(FailureCode::Unsupported, failure::kUnsupportedAlgorithm);

  password.set_masterSeed(platform::SecretBytes(header.masterSeed));
  encryptionIV_ = header.encryptionIV;
  numGroups_ = header.groupCount;
  numEntries_ = header.entryCount;
  contentHash_ = header.contentHash;
  password.set_transformSeed(platform::SecretBytes(header.transformSeed));
  rounds_ = header.transformRounds;
  if (rounds_ > options.maxTransformRounds) throw KdbFailure(FailureCode::Unsupported, failure::kTooManyRounds);
  password.set_rounds(rounds_);
}

void Kdb3Reader::readBody(InputDataSource& source, const platform::SecretBytes& finalKey) {
  AESDecryptSource decrypted(source, finalKey.data(), encryptionIV_.data());
  HashingSource hashing(decrypted);

  Kdb3Parser parser;
  auto tree = parser.parse(hashing, numGroups_, numEntries_);
  // About one wrong key in 256 passes the padding check; the content hash
  // catches it (and any damage the parser did not notice) before a wrong
  // tree is shown or saved back.
  auto [digest, trailing] = hashing.drainAndFinish();
  if (digest != contentHash_) throw KdbFailure(FailureCode::DecryptError, failure::kDecryptError);
  // Records beyond the header's counts would be dropped by the next save.
  if (trailing) throw KdbFailure(FailureCode::ParseError, failure::kParseEntry);

  tree->setLoadedRounds(rounds_);
  tree_ = std::move(tree);
}

KdbTree* Kdb3Reader::load(InputDataSource& source, const platform::SecretText& password,
                          const std::optional<std::string>& keyfile, const LoadOptions& options) {
  KdbPassword kdbPassword;
  kdbPassword.setProgressReport(progressReport());
  readHeader(source, kdbPassword, options);
  CompositeKey composite = makeCompositeKey(password, keyfile);
  readBody(source, kdbPassword.finalKey(kdbPassword.transformedKey(composite.reveal())));
  setCompositeKey(std::move(composite));
  return tree_.get();
}

KdbTree* Kdb3Reader::loadWithTransformedKey(InputDataSource& source, const platform::SecretBytes& transformedKey,
                                            const LoadOptions& options) {
  KdbPassword kdbPassword;
  readHeader(source, kdbPassword, options);
  readBody(source, kdbPassword.finalKey(transformedKey));
  return tree_.get();
}

CompositeKey Kdb3Reader::makeCompositeKey(const platform::SecretText& password,
                                          const std::optional<std::string>& keyfile) const {
  return CompositeKey::make(format(), password, keyfile);
}

std::unique_ptr<KdbWriter> Kdb3Reader::writer() const { return std::make_unique<Kdb3Writer>(rounds_); }

}  // namespace corvane

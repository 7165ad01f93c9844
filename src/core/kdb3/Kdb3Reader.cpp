#include "core/kdb3/Kdb3Reader.h"

#include <cstring>

#include "core/AESDecryptSource.h"
#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Parser.h"
#include "platform/Digest.h"
#include "platform/NamedException.h"

namespace corvane {
namespace {

// Passes reads through and hashes every byte handed out, so the header's
// content hash can be checked against the body without a second copy of it.
class HashingSource : public InputDataSource {
 public:
  explicit HashingSource(InputDataSource& inner) : inner_(inner) {}
  uint32_t moveReadOffset(int32_t) override { throw NamedException(failure::kUnsupportedMethod, "moveReadOffset"); }
  uint32_t setReadOffset(uint32_t) override { throw NamedException(failure::kUnsupportedMethod, "setReadOffset"); }
  uint32_t lengthOfRemainingReadbleBytes() override {
    throw NamedException(failure::kUnsupportedMethod, "lengthOfRemainingReadbleBytes");
  }
  uint32_t readBytes(void* destination, uint32_t length) override {
    uint32_t n = inner_.readBytes(destination, length);
    sha_.update(destination, n);
    return n;
  }
  // Hashes whatever follows the last record, then returns the digest and
  // whether anything did follow.
  std::pair<platform::Sha256Digest, bool> drainAndFinish() {
    std::vector<uint8_t> scratch(65536);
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

void Kdb3Reader::readHeader(InputDataSource& source, KdbPassword& password) {
  uint32_t flags = Utils::readInt32LE(source);
  uint32_t version = Utils::readInt32LE(source);
  if ((version & kVersionMask) != kVersion) throw NamedException(failure::kUnsupported, failure::kUnsupportedVersion);
  if ((flags & kFlagAes) == 0) throw NamedException(failure::kUnsupported, failure::kUnsupportedAlgorithm);

  password.set_masterSeed(ByteBuffer(16, source));
  source.readBytes(encryptionIV_.data(), 16);
  numGroups_ = Utils::readInt32LE(source);
  numEntries_ = Utils::readInt32LE(source);
  source.readBytes(contentHash_.data(), 32);
  password.set_transformSeed(ByteBuffer(32, source));
  password.set_rounds(Utils::readInt32LE(source));
}

std::unique_ptr<AESDecryptSource> Kdb3Reader::createDecryptedInputDataSource(InputDataSource& source,
                                                                             const ByteBuffer& key) {
  return std::make_unique<AESDecryptSource>(source, key._bytes(), encryptionIV_.data());
}

KdbTree* Kdb3Reader::load(InputDataSource& source, const std::string& password,
                          const std::optional<std::string>& keyfile) {
  KdbPassword kdbPassword;
  kdbPassword.setProgressReport(progressReport());
  readHeader(source, kdbPassword);

  ByteBuffer key = kdbPassword.createFinalKey32ForPasssword(password, Utils::kWindowsCP1252StringEncoding, 3, keyfile);
  auto decrypted = createDecryptedInputDataSource(source, key);
  HashingSource hashing(*decrypted);

  Kdb3Parser parser;
  auto tree = parser.parse(hashing, numGroups_, numEntries_);
  // About one wrong key in 256 passes the padding check; the content hash
  // catches it (and any damage the parser did not notice) before a wrong
  // tree is shown or saved back.
  auto [digest, trailing] = hashing.drainAndFinish();
  if (digest != contentHash_) throw NamedException(failure::kDecryptError, failure::kDecryptError);
  // Records beyond the header's counts would be dropped by the next save.
  if (trailing) throw NamedException(failure::kParseError, failure::kParseEntry);

  tree->setLoadedRounds(kdbPassword._rounds());
  tree_ = std::move(tree);
  return tree_.get();
}

}  // namespace corvane

/*
 * Writes KDBX 3.x databases. serialize draws fresh random values and writes the plain header into
 * a memory buffer. It derives the key through KdbPassword, then stacks gzip over hashed blocks
 * over AES over that buffer, and Kdb4Persist writes the document into that chain. persist writes
 * the resulting bytes with an atomic replace, and newTree builds a tree with a root group and the
 * default groups.
 */
#include "core/kdb4/Kdb4Writer.h"

#include <algorithm>
#include <stdexcept>

#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/Utils.h"
#include "core/kdb4/Kdb4Persist.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "core/stream/AesOutputStream.h"
#include "core/stream/ByteOrder.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/GZipOutputStream.h"
#include "core/stream/HashedOutputStream.h"
#include "platform/AtomicFile.h"
#include "platform/Base64.h"
#include "platform/Digest.h"
#include "platform/Random.h"
#include "platform/UUID.h"

namespace corvane {
namespace {

constexpr uint8_t kEndOfHeaderBytes[4] = {0x0D, 0x0A, 0x0D, 0x0A};

struct DefaultGroup {
  const char* name;
  uint32_t icon;
};
constexpr uint32_t kRootIcon = 48;
constexpr DefaultGroup kDefaultGroups[] = {
    {"Windows", 38}, {"Network", 3}, {"Internet", 1}, {"eMail", 19}, {"Homebanking", 37},
};

}  // namespace

// A request for 1000 rounds gives 6000; one for 100000 keeps 100000. Drawing here gives
// writeHeader real values before any serialize.
Kdb4Writer::Kdb4Writer(uint64_t rounds) : minimumRounds_(std::max(rounds, kDefaultRounds)) { drawRandomValues(); }

void Kdb4Writer::drawRandomValues() {
  platform::randomBytes(masterSeed_.data(), masterSeed_.size());
  platform::randomBytes(transformSeed_.data(), transformSeed_.size());
  platform::randomBytes(encryptionIv_.data(), encryptionIv_.size());
  platform::randomBytes(protectedStreamKey_.data(), protectedStreamKey_.size());
  platform::randomBytes(streamStartBytes_.data(), streamStartBytes_.size());
}

// With a minimum of 6000 and a file loaded with 60000 rounds, the save uses 60000.
uint64_t Kdb4Writer::roundsFor(const Kdb4Tree& tree) const { return std::max(minimumRounds_, tree.loadedRounds()); }

// A zero length writes the id and length only; lengths are 16 bits, so a field holds at most 65535
// bytes.
void Kdb4Writer::writeHeaderField(OutputStream& stream, uint8_t headerId, const void* data, uint16_t length) {
  stream.writeInt8(headerId);
  stream.writeInt16(length);
  if (length != 0) stream.write(data, length);
}

void Kdb4Writer::writeHeader(OutputStream& stream) const {
  stream.writeInt32(KdbReaderFactory::kSignature1);
  stream.writeInt32(KdbReaderFactory::kSignature2Kdb4);
  stream.writeInt32(kVersion);

  uint8_t cipher[16];
  UUID::getAESUUID().getBytes(cipher, sizeof cipher);
  writeHeaderField(stream, Kdb4Reader::kCipherID, cipher, sizeof cipher);
  uint8_t gzip[4] = {static_cast<uint8_t>(Kdb4Reader::kCompressionGzip), 0, 0, 0};
  writeHeaderField(stream, Kdb4Reader::kCompressionFlags, gzip, 4);
  writeHeaderField(stream, Kdb4Reader::kMasterSeed, masterSeed_.data(), static_cast<uint16_t>(masterSeed_.size()));
  writeHeaderField(stream, Kdb4Reader::kTransformSeed, transformSeed_.data(),
                   static_cast<uint16_t>(transformSeed_.size()));
  uint8_t rounds[8];
  storeLE64(rounds, rounds_);
  writeHeaderField(stream, Kdb4Reader::kTransformRounds, rounds, 8);
  writeHeaderField(stream, Kdb4Reader::kEncryptionIV, encryptionIv_.data(), encryptionIv_.size());
  writeHeaderField(stream, Kdb4Reader::kProtectedStreamKey, protectedStreamKey_.data(),
                   static_cast<uint16_t>(protectedStreamKey_.size()));
  writeHeaderField(stream, Kdb4Reader::kStreamStartBytes, streamStartBytes_.data(),
                   static_cast<uint16_t>(streamStartBytes_.size()));
  uint8_t salsa[4] = {static_cast<uint8_t>(Kdb4Reader::kRandomStreamSalsa20), 0, 0, 0};
  writeHeaderField(stream, Kdb4Reader::kInnerRandomStreamID, salsa, 4);
  writeHeaderField(stream, Kdb4Reader::kEndOfHeader, kEndOfHeaderBytes, 4);
}

std::vector<uint8_t> Kdb4Writer::serialize(KdbTree& kdbTree, const CompositeKey& key) {
  auto* tree = dynamic_cast<Kdb4Tree*>(&kdbTree);
  if (tree == nullptr) throw std::invalid_argument("not a KDBX tree");
  // Redrawn on every save, before the header, so the header, the key derivation and the stream key
  // all use the same new values.
  drawRandomValues();
  rounds_ = roundsFor(*tree);

  auto data = std::make_unique<DataOutputStream>();
  // The raw pointer reads the buffer after ownership has moved down the chain; the buffer lives
  // inside gzip until this function returns.
  DataOutputStream* sink = data.get();
  writeHeader(*data);
  // The buffer holds only the header here, so the hash covers exactly its bytes.
  platform::Sha256Digest headerHash = platform::Digest::sha256(data->data());
  std::vector<uint8_t> headerHashText = Base64::encode(headerHash);

  KdbPassword kdbPassword;
  kdbPassword.setProgressReport(progressReport());
  kdbPassword.set_masterSeed(masterSeed_.clone());
  kdbPassword.set_transformSeed(transformSeed_.clone());
  kdbPassword.set_rounds(rounds_);
  // Kept in the member for transformedKey() after the save.
  transformedKey_ = kdbPassword.transformedKey(key.reveal());
  platform::SecretBytes finalKey = kdbPassword.finalKey(transformedKey_);

  // Only bytes written from here on are enciphered; the header stays plain in front of them.
  auto aes = std::make_unique<AesOutputStream>(std::move(data), finalKey.data(), encryptionIv_.data());
  // The start bytes go straight into AES, ahead of the hashed-block and gzip layers.
  aes->write(streamStartBytes_.data(), static_cast<uint32_t>(streamStartBytes_.size()));
  auto hashed = std::make_unique<HashedOutputStream>(std::move(aes), HashedOutputStream::kDefaultBlockSize);
  GZipOutputStream gzip(std::move(hashed));

  // Protected values are enciphered with Salsa20 under the new stream key, the stream the header
  // names.
  Salsa20RandomStream randomStream(protectedStreamKey_.span());
  Kdb4Persist persist(*tree, gzip, randomStream);
  persist.setHeaderHash(std::string(headerHashText.begin(), headerHashText.end()));
  persist.persist();
  // Closed before the buffer is taken, so the chain finishes writing into it first.
  gzip.close();
  return std::move(sink->data());
}

void Kdb4Writer::persist(KdbTree& tree, const std::string& file, const CompositeKey& key) {
  // The file is built fully in memory first, so a failure in any layer throws before the file is
  // touched.
  std::vector<uint8_t> bytes = serialize(tree, key);
  if (!platform::writeFileAtomically(file, bytes)) {
    throw KdbFailure(FailureCode::IOError, failure::kFailedToWriteFile);
  }
}

std::unique_ptr<KdbTree> Kdb4Writer::newTree(KdbFormat format) {
  // The skeleton is KeePassFile, then Root, then a placeholder Group where the root group goes.
  Kdb4Node placeholder;
  placeholder.name = Kdb4Group::kGroup;
  placeholder.placeholder = true;
  Kdb4Node root;
  root.name = Kdb4Tree::kRoot;
  root.children.push_back(std::move(placeholder));
  Kdb4Node keePassFile;
  keePassFile.name = Kdb4Tree::kKeePassFile;
  keePassFile.children.push_back(std::move(root));
  auto tree = std::make_unique<Kdb4Tree>(std::move(keePassFile), format);

  std::unique_ptr<Kdb4Group> general = tree->newGroup();
  general->setGroupName(kNewRootGroupName);
  general->setImage(kRootIcon);
  for (const auto& g : kDefaultGroups) {
    std::unique_ptr<Kdb4Group> child = tree->newGroup();
    child->setGroupName(g.name);
    child->setImage(g.icon);
    general->addSubGroup(std::move(child));
  }
  tree->setRoot(std::move(general));
  return tree;
}

}  // namespace corvane

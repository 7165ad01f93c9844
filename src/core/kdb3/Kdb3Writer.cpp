/*
 * Saves a KDB 1.x tree. serialize draws new seeds, rounds and IV, derives the key and writes the
 * plain header into a byte buffer. Kdb3Persist then streams the encrypted body after the header
 * through AesOutputStream, and the body's content hash is patched back into the header. persist
 * hands the finished bytes to an atomic file write.
 */
#include "core/kdb3/Kdb3Writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Header.h"
#include "core/kdb3/Kdb3Persist.h"
#include "core/kdb3/Kdb3Reader.h"
#include "core/stream/AesOutputStream.h"
#include "core/stream/DataOutputStream.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace corvane {
namespace {

constexpr uint32_t kWriterFlags = 3;
constexpr uint32_t kWriterVersion = 0x00030002;

}  // namespace

// Counts the group itself plus every descendant: a root holding two groups, one of which has a
// child, gives 4.
uint32_t Kdb3Writer::numOfGroups(const KdbGroup& group) {
  uint32_t n = 1;
  for (const auto& child : group.getSubGroups()) n += numOfGroups(*child);
  return n;
}

uint32_t Kdb3Writer::numOfEntries(const KdbGroup& group) {
  auto n = static_cast<uint32_t>(group.getEntries().size() + group.hiddenEntries().size());
  for (const auto& child : group.getSubGroups()) n += numOfEntries(*child);
  return n;
}

// Replaces any previous password state so that each save gets new seeds: 32 transform-seed bytes
// and 16 master-seed bytes, with progress reported through this writer's callback.
void Kdb3Writer::initKdbPassword(uint64_t rounds) {
  password_ = KdbPassword();
  password_.setProgressReport(progressReport());
  password_.set_transformSeed(platform::SecretBytes(platform::randomBytes(32)));
  password_.set_masterSeed(platform::SecretBytes(platform::randomBytes(16)));
  // The header stores 32 bits of rounds.
  password_.set_rounds(std::clamp<uint64_t>(rounds, kDefaultRounds, 0xFFFFFFFFu));
}

void Kdb3Writer::writeHeader(const Kdb3Tree& tree, std::vector<uint8_t>& data) {
  platform::log("writeHeader KDB3");
  const Kdb3Group& root = *tree.root();
  Kdb3Header header;
  header.signature1 = KdbReaderFactory::kSignature1;
  header.signature2 = KdbReaderFactory::kSignature2Kdb3;
  header.flags = kWriterFlags;
  header.version = kWriterVersion;
  std::copy_n(password_._masterSeed().data(), 16, header.masterSeed.begin());
  header.encryptionIV = encryptionIV_;
  // numOfGroups includes the root, which is never stored, so one is taken off: the tree above
  // gives 3.
  header.groupCount = numOfGroups(root) - 1;
  // The root's own entries are never written, so they are not counted.
  auto rootEntries = static_cast<uint32_t>(root.getEntries().size() + root.hiddenEntries().size());
  // Orphans belong to no group in the tree, so they are added separately: a total of 10 entries
  // with 2 at the root and 1 orphan writes 9.
  header.entryCount = numOfEntries(root) - rootEntries + static_cast<uint32_t>(tree.orphans().size());
  // The content hash is filled in once the body is written.
  std::copy_n(password_._transformSeed().data(), 32, header.transformSeed.begin());
  header.transformRounds = static_cast<uint32_t>(password_._rounds());
  auto bytes = header.encode();
  data.insert(data.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> Kdb3Writer::serialize(KdbTree& kdbTree, const CompositeKey& key) {
  auto* tree = dynamic_cast<Kdb3Tree*>(&kdbTree);
  if (tree == nullptr) throw std::invalid_argument("not a KDB 1.x tree");
  // A tree read with more rounds than this writer's minimum keeps its count: 6000 loaded against a
  // 600 minimum saves with 6000.
  initKdbPassword(std::max(minimumRounds_, tree->loadedRounds()));
  platform::randomBytes(encryptionIV_.data(), encryptionIV_.size());
  transformedKey_ = password_.transformedKey(key.reveal());
  platform::SecretBytes finalKey = password_.finalKey(transformedKey_);

  auto sink = std::make_unique<DataOutputStream>();
  std::vector<uint8_t>& data = sink->data();
  data.reserve(32768);
  // The header goes into the buffer first; the AES stream below appends the body to the same
  // vector through the sink it now owns.
  writeHeader(*tree, data);

  AesOutputStream aes(std::move(sink), finalKey.data(), encryptionIV_.data());
  Kdb3Persist persist(*tree, aes);
  persist.persist();
  std::memcpy(data.data() + Kdb3Header::kContentHashOffset, persist.contentHash().data(), 32);
  return std::move(data);
}

void Kdb3Writer::persist(KdbTree& tree, const std::string& file, const CompositeKey& key) {
  std::vector<uint8_t> data = serialize(tree, key);
  if (!platform::writeFileAtomically(file, data)) throw KdbFailure(FailureCode::IOError, failure::kWriteFile);
}

}  // namespace corvane

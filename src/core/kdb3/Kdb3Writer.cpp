#include "core/kdb3/Kdb3Writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/AESEncryptSource.h"
#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Persist.h"
#include "core/kdb3/Kdb3Reader.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Random.h"

namespace corvane {
namespace {

constexpr uint32_t kWriterFlags = 3;
constexpr uint32_t kWriterVersion = 0x00030002;

void put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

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
  std::array<uint8_t, kHeaderSize> header{};
  uint8_t* h = header.data();
  put32(h + 0, KdbReaderFactory::kSignature1);
  put32(h + 4, KdbReaderFactory::kSignature2Kdb3);
  put32(h + 8, kWriterFlags);
  put32(h + 12, kWriterVersion);
  std::memcpy(h + 16, password_._masterSeed().data(), 16);
  std::memcpy(h + 32, encryptionIV_.data(), 16);
  put32(h + 48, numOfGroups(root) - 1);
  // The root's own entries are never written, so they are not counted.
  auto rootEntries = static_cast<uint32_t>(root.getEntries().size() + root.hiddenEntries().size());
  put32(h + 52, numOfEntries(root) - rootEntries + static_cast<uint32_t>(tree.orphans().size()));
  std::memset(h + 56, 0, 32);
  std::memcpy(h + 88, password_._transformSeed().data(), 32);
  put32(h + 120, static_cast<uint32_t>(password_._rounds()));
  data.insert(data.end(), header.begin(), header.end());
}

std::vector<uint8_t> Kdb3Writer::serialize(KdbTree& kdbTree, const CompositeKey& key) {
  auto* tree = dynamic_cast<Kdb3Tree*>(&kdbTree);
  if (tree == nullptr) throw std::invalid_argument("not a KDB 1.x tree");
  initKdbPassword(std::max(minimumRounds_, tree->loadedRounds()));
  platform::randomBytes(encryptionIV_.data(), encryptionIV_.size());
  transformedKey_ = password_.transformedKey(key.reveal());
  platform::SecretBytes finalKey = password_.finalKey(transformedKey_);

  std::vector<uint8_t> data;
  data.reserve(32768);
  writeHeader(*tree, data);

  AESEncryptSource enc(finalKey.data(), encryptionIV_.data());
  enc.setData(data);
  Kdb3Persist persist(*tree, enc);
  persist.persist();
  std::memcpy(data.data() + 56, enc.getHash(), 32);
  return data;
}

void Kdb3Writer::persist(KdbTree& tree, const std::string& file, const CompositeKey& key) {
  std::vector<uint8_t> data = serialize(tree, key);
  if (!platform::writeFileAtomically(file, data)) throw KdbFailure(FailureCode::IOError, failure::kWriteFile);
}

}  // namespace corvane

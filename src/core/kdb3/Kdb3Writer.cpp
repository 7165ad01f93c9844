#include "core/kdb3/Kdb3Writer.h"

#include <algorithm>
#include <cstring>

#include "core/AESEncryptSource.h"
#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Persist.h"
#include "core/kdb3/Kdb3Reader.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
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

uint32_t Kdb3Writer::numOfGroups(const Kdb3Group& group) {
  uint32_t n = 1;
  if (const auto* children = group.getSubGroups()) {
    for (const auto& child : *children) n += numOfGroups(static_cast<const Kdb3Group&>(*child));
  }
  return n;
}

uint32_t Kdb3Writer::numOfEntries(const Kdb3Group& group) {
  uint32_t n = 0;
  if (const auto* entries = group.getEntries()) n += static_cast<uint32_t>(entries->size());
  if (const auto* meta = group._metaEntries()) n += static_cast<uint32_t>(meta->size());
  if (const auto* children = group.getSubGroups()) {
    for (const auto& child : *children) n += numOfEntries(static_cast<const Kdb3Group&>(*child));
  }
  return n;
}

void Kdb3Writer::initKdbPassword(uint64_t rounds) {
  password_ = KdbPassword();
  password_.setProgressReport(progress_);
  password_.set_transformSeed(ByteBuffer(std::span<const uint8_t>(platform::randomBytes(32))));
  password_.set_masterSeed(ByteBuffer(std::span<const uint8_t>(platform::randomBytes(16))));
  // The header stores 32 bits of rounds.
  password_.set_rounds(std::clamp<uint64_t>(rounds, kDefaultRounds, 0xFFFFFFFFu));
}

void Kdb3Writer::writeHeader(const Kdb3Group& root, std::vector<uint8_t>& data) {
  platform::log("writeHeader KDB3");
  uint8_t* h = header_.data();
  put32(h + 0, KdbReaderFactory::kSignature1);
  put32(h + 4, KdbReaderFactory::kSignature2Kdb3);
  put32(h + 8, kWriterFlags);
  put32(h + 12, kWriterVersion);
  std::memcpy(h + 16, password_._masterSeed()._bytes(), 16);
  std::memcpy(h + 32, encryptionIV_.data(), 16);
  put32(h + 48, numOfGroups(root) - 1);
  // The root's own entries are never written, so they are not counted.
  uint32_t rootEntries = (root.getEntries() ? static_cast<uint32_t>(root.getEntries()->size()) : 0) +
                         (root._metaEntries() ? static_cast<uint32_t>(root._metaEntries()->size()) : 0);
  put32(h + 52, numOfEntries(root) - rootEntries);
  std::memset(h + 56, 0, 32);
  std::memcpy(h + 88, password_._transformSeed()._bytes(), 32);
  put32(h + 120, static_cast<uint32_t>(password_._rounds()));
  data.insert(data.end(), header_.begin(), header_.end());
}

void Kdb3Writer::persist(Kdb3Tree& tree, const std::string& file, const std::string& password,
                         const std::optional<std::string>& keyfile) {
  initKdbPassword(tree.loadedRounds());
  platform::randomBytes(encryptionIV_.data(), encryptionIV_.size());
  ByteBuffer key = password_.createFinalKey32ForPasssword(password, Utils::kWindowsCP1252StringEncoding, 3, keyfile);

  std::vector<uint8_t> data;
  data.reserve(32768);
  writeHeader(*tree.root(), data);

  AESEncryptSource enc(key._bytes(), encryptionIV_.data());
  enc.setData(data);
  Kdb3Persist persist(tree, enc);
  persist.persist();
  std::memcpy(data.data() + 56, enc.getHash(), 32);

  if (!platform::writeFileAtomically(file, data)) throw NamedException(failure::kIOError, failure::kWriteFile);
}

void Kdb3Writer::newFile(const std::string& file, const std::string& password,
                         const std::optional<std::string>& keyfile) {
  auto tree = Kdb3Tree::newTree();
  persist(*tree, file, password, keyfile);
}

}  // namespace corvane

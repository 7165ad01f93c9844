/*
 * Builds the bytes of a KDBX 4 save and writes them to a file. serialize reseeds the key
 * derivation, fills a new outer header from settings_ and derives the transformed key, then the
 * keys of the HMACs and the cipher. It writes the header, its hash and its HMAC straight into an
 * in-memory sink, then stacks HMAC blocks, the outer cipher and, when set, gzip over that sink.
 * The inner header and the XML go in at the top of that stack. persist adds only the atomic file
 * write to serialize, and transformedKey_ keeps the key of the last save.
 */
#include "core/kdb4/Kdbx4Writer.h"

#include <algorithm>
#include <stdexcept>

#include "core/KdbFailures.h"
#include "core/kdb4/Argon2Kdf.h"
#include "core/kdb4/Kdb4Persist.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Kdbx4InnerHeader.h"
#include "core/kdb4/Kdbx4Keys.h"
#include "core/stream/AesOutputStream.h"
#include "core/stream/ChaCha20OutputStream.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/GZipOutputStream.h"
#include "core/stream/HmacBlockOutputStream.h"
#include "platform/AtomicFile.h"
#include "platform/Random.h"

namespace corvane {
namespace {

constexpr size_t kMasterSeedSize = 32;
// The inner stream key is 64 random bytes, drawn anew on every save.
constexpr size_t kInnerStreamKeySize = 64;

// Outer cipher over the stream below, by the settings.
std::unique_ptr<OutputStream> cipherStream(Kdbx4Header::Cipher cipher, std::unique_ptr<OutputStream> below,
                                           const Kdbx4Keys& keys, const std::vector<uint8_t>& iv) {
  // Any cipher other than ChaCha20 falls through to AES-256-CBC; both take the cipher key from
  // keys and the IV drawn in serialize.
  if (cipher == Kdbx4Header::Cipher::ChaCha20) {
    return std::make_unique<ChaCha20OutputStream>(std::move(below), keys.cipherKey().data(), iv.data());
  }
  return std::make_unique<AesOutputStream>(std::move(below), keys.cipherKey().data(), iv.data());
}

}  // namespace

// Checked here so that serialize can call through settings_.kdf without a null test.
Kdbx4Writer::Kdbx4Writer(Kdbx4Settings settings) : settings_(std::move(settings)) {
  if (!settings_.kdf) throw std::invalid_argument("a KDBX 4 writer needs a key derivation");
}

Kdbx4Settings Kdbx4Writer::newDatabaseSettings() {
  Kdbx4Settings settings;
  // std::max puts a floor under the measurement: if calibration on a busy machine returns 1, the
  // derivation still uses 2 iterations.
  uint64_t iterations = std::max(kNewMinimumIterations, Argon2Kdf::calibrateIterations(Argon2Kdf::Variant::ID, kNewMemoryBytes,
                                                                                      kNewParallelism, kNewDerivationSeconds));
  // Empty Limits keep their defaults (no round limit, 4 GiB of memory), which the 64 MiB of a new
  // database stays within.
  settings.kdf = Kdf::fromParameters(
      Argon2Kdf::newParameters(Argon2Kdf::Variant::ID, kNewMemoryBytes, iterations, kNewParallelism), {});
  return settings;
}

std::vector<uint8_t> Kdbx4Writer::serialize(KdbTree& kdbTree, const CompositeKey& key) {
  auto* tree = dynamic_cast<Kdb4Tree*>(&kdbTree);
  if (tree == nullptr) throw std::invalid_argument("not a KDBX tree");

  // The reseed has to come before parameters().write(), so that the header records the same seed
  // or salt that transform then uses; in the other order the file would name a stale seed and
  // could not be opened.
  settings_.kdf->reseed();
  settings_.kdf->setProgressReport(progressReport());
  Kdbx4Header header;
  header.version = settings_.version;
  header.cipher = settings_.cipher;
  header.compression = settings_.compression;
  header.masterSeed = platform::randomBytes(kMasterSeedSize);
  header.encryptionIV = platform::randomBytes(header.ivSize());
  header.kdfParameters = settings_.kdf->parameters().write();
  header.publicCustomData = settings_.publicCustomData;
  // Fills header.bytes, which hash() and hmac() then cover, so every field has to be set before
  // this call.
  header.serialize();

  transformedKey_ = settings_.kdf->transform(key.reveal());
  Kdbx4Keys keys(header.masterSeed, transformedKey_);

  // A raw pointer is kept because ownership of the sink moves down into the chain; it stays valid
  // while head owns the chain, up to the return.
  auto data = std::make_unique<DataOutputStream>();
  DataOutputStream* sink = data.get();
  // The header, its hash and its HMAC go to the sink directly, so they are stored in the clear,
  // ahead of the first HMAC block.
  data->write(header.bytes);
  data->write(header.hash());
  data->write(header.hmac(keys));

  auto blocks = std::make_unique<HmacBlockOutputStream>(std::move(data), keys);
  std::unique_ptr<OutputStream> head = cipherStream(settings_.cipher, std::move(blocks), keys, header.encryptionIV);
  // gzip ends up at the top of the chain, so the data is compressed before it is enciphered.
  if (settings_.compression == Kdbx4Header::kCompressionGzip) {
    head = std::make_unique<GZipOutputStream>(std::move(head));
  }

  Kdbx4InnerHeader inner;
  inner.randomStreamId = Kdbx4InnerHeader::kRandomStreamChaCha20;
  inner.randomStreamKey = platform::SecretBytes(kInnerStreamKeySize);
  platform::randomBytes(inner.randomStreamKey.data(), inner.randomStreamKey.size());
  // The tree's binaries go into the inner header, so they are stored ahead of the XML.
  inner.binaries = tree->innerBinaries();
  inner.write(*head);

  auto randomStream = inner.createRandomStream();
  tree->useBinaryTimes();
  Kdb4Persist persist(*tree, *head, *randomStream);
  persist.persist();
  // Closing the top stage closes every stage in turn: gzip writes its trailer, the cipher its
  // padded last block, and the blocks their closing block. Without this call the sink would lack
  // its tail.
  head->close();
  return std::move(sink->data());
}

void Kdbx4Writer::persist(KdbTree& tree, const std::string& file, const CompositeKey& key) {
  std::vector<uint8_t> bytes = serialize(tree, key);
  // writeFileAtomically reports failure by returning false, which is turned here into the
  // documented KdbFailure.
  if (!platform::writeFileAtomically(file, bytes)) {
    throw KdbFailure(FailureCode::IOError, failure::kFailedToWriteFile);
  }
}

std::unique_ptr<KdbTree> Kdbx4Writer::newTree() { return Kdb4Writer::newTree(KdbFormat::Kdbx4); }

}  // namespace corvane

/*
 * Produces the benchmark KDBX data. generate builds a tree of generated entries and serializes it
 * once. fileWithOneRound writes a whole file by hand: a header of id-length-value fields, then the
 * tree's XML pushed through gzip, hashed blocks and AES into memory. It uses fixed bytes and one
 * transform round, so each run gives the same file.
 */
#include "GeneratedKdbx.h"

#include <string>

#include "GeneratedEntries.h"
#include "core/KdbPassword.h"
#include "core/KdbReaderFactory.h"
#include "core/Utils.h"
#include "core/kdb4/Kdb4Persist.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "core/stream/AesOutputStream.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/GZipOutputStream.h"
#include "core/stream/HashedOutputStream.h"
#include "platform/UUID.h"

namespace corvane::bench {

CompositeKey benchKey() { return CompositeKey::make(KdbFormat::Kdbx3, platform::SecretText(kPassword), std::nullopt); }

std::unique_ptr<Kdb4Tree> generate(int entries) {
  // The pointer is cast down without a check, so newTree must return a Kdb4Tree.
  std::unique_ptr<Kdb4Tree> tree(static_cast<Kdb4Tree*>(Kdb4Writer::newTree().release()));
  addGeneratedEntries(*tree, entries);
  // Protect the passwords as desktop programs do.
  Kdb4Writer().serialize(*tree, benchKey());
  return tree;
}

std::vector<uint8_t> fileWithOneRound(Kdb4Tree& tree) {
  std::vector<uint8_t> seed(32, 7), iv(16, 9), streamKey(32, 3), start(32, 5);
  auto data = std::make_unique<DataOutputStream>();
  // data is moved into the AES layer, so this pointer is how the bytes are read out at the end.
  DataOutputStream* sink = data.get();
  // Writes one header field as a one-byte id, a 16-bit length and the bytes; it can only be called
  // before data is moved into the AES stream.
  auto field = [&](uint8_t id, const std::vector<uint8_t>& bytes) {
    data->writeInt8(id);
    data->writeInt16(static_cast<uint16_t>(bytes.size()));
    data->write(bytes);
  };
  data->writeInt32(KdbReaderFactory::kSignature1);
  data->writeInt32(KdbReaderFactory::kSignature2Kdb4);
  data->writeInt32(Kdb4Writer::kVersion);
  field(2, std::vector<uint8_t>(UUID::getAESUUID().span().begin(), UUID::getAESUUID().span().end()));
  field(3, {1, 0, 0, 0});
  field(4, seed);
  field(5, seed);
  field(6, {1, 0, 0, 0, 0, 0, 0, 0});
  field(7, iv);
  field(8, streamKey);
  field(9, start);
  field(10, {2, 0, 0, 0});
  field(0, {0x0D, 0x0A, 0x0D, 0x0A});

  KdbPassword password;
  // The seed bytes written into the header serve as both seeds here, with one round, for the key
  // that encrypts the body.
  password.set_masterSeed(platform::SecretBytes(seed));
  password.set_transformSeed(platform::SecretBytes(seed));
  password.set_rounds(1);
  platform::SecretBytes key =
      password.createFinalKey32ForPassword(platform::SecretText(kPassword), Utils::kUTF8StringEncoding, 4, std::nullopt);
  auto aes = std::make_unique<AesOutputStream>(std::move(data), key.data(), iv.data());
  // The same start bytes that went into the header are also the first encrypted bytes.
  aes->write(start);
  auto hashed = std::make_unique<HashedOutputStream>(std::move(aes), HashedOutputStream::kDefaultBlockSize);
  GZipOutputStream gzip(std::move(hashed));
  Salsa20RandomStream stream(streamKey);
  Kdb4Persist(tree, gzip, stream).persist();
  // Flushes gzip, the hashed blocks and AES into the sink before its buffer is moved out.
  gzip.close();
  return std::move(sink->data());
}


}  // namespace corvane::bench

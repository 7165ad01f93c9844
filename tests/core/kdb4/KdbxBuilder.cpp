/*
 * Assembles an encrypted database file byte by byte so reader tests can tamper with any part of
 * it. The constructor fills fields from the current masterSeed, transformSeed, rounds, iv,
 * streamKey and startBytes, and set and remove then edit that list. build() derives the key from
 * kPassword, encrypts plainPayload() with AES-CBC and appends the result to header(). build()
 * reads the seeds, rounds and IV from the members, while fields keeps the copies taken at
 * construction, so changing one of those members later also needs a matching set().
 */
#include "KdbxBuilder.h"

#include <zlib.h>

#include <algorithm>

#include "core/ByteBuffer.h"
#include "core/KdbPassword.h"
#include "platform/UUID.h"
#include "core/Utils.h"
#include "platform/Cryptor.h"
#include "platform/Digest.h"

namespace corvane::test {
namespace {

// windowBits 31 (15 plus 16) makes zlib write a gzip wrapper, and 15 makes it write a zlib
// wrapper. The buffer is sized from deflateBound, so a single Z_FINISH call finishes the stream,
// and the resize keeps only the bytes produced.
KdbxBuilder::Bytes deflateWith(const std::string& text, int windowBits) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  KdbxBuilder::Bytes out(deflateBound(&z, text.size()) + 64);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

void append(KdbxBuilder::Bytes& to, const KdbxBuilder::Bytes& what) { to.insert(to.end(), what.begin(), what.end()); }

}  // namespace

KdbxBuilder::KdbxBuilder() {
  const UUID& aes = UUID::getAESUUID();
  fields = {{2, Bytes(aes.span().begin(), aes.span().end())},
            {3, le32(1)},
            {4, masterSeed},
            {5, transformSeed},
            {6, le64(rounds)},
            {7, iv},
            {8, streamKey},
            {9, startBytes},
            {10, le32(2)},
            {0, {0x0D, 0x0A, 0x0D, 0x0A}}};
}

KdbxBuilder::Bytes KdbxBuilder::le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

KdbxBuilder::Bytes KdbxBuilder::le64(uint64_t v) {
  Bytes b = le32(static_cast<uint32_t>(v));
  append(b, le32(static_cast<uint32_t>(v >> 32)));
  return b;
}

void KdbxBuilder::set(uint8_t id, Bytes data) {
  for (auto& [fid, bytes] : fields) {
    if (fid == id) {
      bytes = std::move(data);
      return;
    }
  }
  // A new id goes before the last entry, which the constructor makes the end field, so added
  // fields stay ahead of the terminator; this needs a non-empty list.
  fields.insert(fields.end() - 1, {id, std::move(data)});
}

void KdbxBuilder::remove(uint8_t id) {
  std::erase_if(fields, [id](const auto& f) { return f.first == id; });
}

KdbxBuilder::Bytes KdbxBuilder::document() const {
  switch (compression) {
    case Compression::None:
      return Bytes(xml.begin(), xml.end());
    case Compression::Gzip:
      return deflateWith(xml, 31);
    case Compression::Zlib:
      return deflateWith(xml, 15);
    case Compression::GzipWithoutEnd: {
      Bytes d = deflateWith(xml, 31);
      // Drops the 8-byte gzip trailer (CRC-32 and length) and 4 more bytes of compressed data.
      d.resize(d.size() - 12);
      return d;
    }
  }
  return {};
}

KdbxBuilder::Bytes KdbxBuilder::plainPayload() const {
  Bytes doc = document();
  Bytes plain = startBytes;
  uint32_t index = firstBlockIndex;
  // Each block is its index, the SHA-256 of its data, its size, then the data. A 2500-byte
  // document with blockSize 1024 gives blocks of 1024, 1024 and 452 bytes, and an empty document
  // gives only the terminator.
  for (size_t at = 0; at < doc.size(); at += blockSize) {
    size_t n = std::min<size_t>(blockSize, doc.size() - at);
    Bytes block(doc.begin() + static_cast<long>(at), doc.begin() + static_cast<long>(at + n));
    append(plain, le32(index++));
    auto hash = platform::Digest::sha256(block);
    append(plain, Bytes(hash.begin(), hash.end()));
    // Only the first block's size field can be overridden; its hash and data stay those of the
    // real block.
    append(plain, le32(at == 0 && claimedFirstBlockSize ? *claimedFirstBlockSize : static_cast<uint32_t>(n)));
    append(plain, block);
  }
  // The terminator carries the next index, 32 hash bytes of zeros (or ones when
  // terminatorHashNonZero is set) and size 0.
  append(plain, le32(index));
  append(plain, Bytes(32, terminatorHashNonZero ? 1 : 0));
  append(plain, le32(0));
  if (damagePlain) damagePlain(plain, doc);
  return plain;
}

KdbxBuilder::Bytes KdbxBuilder::header() const {
  Bytes h = le32(0x9AA2D903);
  append(h, le32(signature2));
  append(h, le32(version));
  for (auto& [id, data] : fields) {
    h.push_back(id);
    // Lengths take two bytes, little-endian, so a 32-byte seed is written as 32, 0.
    h.push_back(static_cast<uint8_t>(data.size()));
    h.push_back(static_cast<uint8_t>(data.size() >> 8));
    append(h, data);
  }
  return h;
}

KdbxBuilder::Bytes KdbxBuilder::build() const {
  KdbPassword password;
  password.set_masterSeed(platform::SecretBytes(masterSeed));
  password.set_transformSeed(platform::SecretBytes(transformSeed));
  password.set_rounds(rounds);
  platform::SecretBytes key =
      password.createFinalKey32ForPassword(platform::SecretText(kPassword), Utils::kUTF8StringEncoding, 4, std::nullopt);

  Bytes plain = plainPayload();
  platform::Cryptor aes(platform::Cryptor::Operation::Encrypt, platform::Cryptor::Mode::CbcPkcs7, key.data(),
                        iv.data());
  // PKCS#7 padding adds 1 to 16 bytes, so 32 spare bytes are enough for update and final; the
  // resize keeps what they wrote.
  Bytes cipher(plain.size() + 32);
  size_t written = 0, last = 0;
  aes.update(plain.data(), plain.size(), cipher.data(), written);
  aes.final(cipher.data() + written, last);
  cipher.resize(written + last);

  Bytes file = header();
  append(file, cipher);
  return file;
}

}  // namespace corvane::test

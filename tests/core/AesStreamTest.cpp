/*
 * Round-trips bytes through AesOutputStream and AESDecryptSource with a fixed key and IV. encrypt
 * writes a three-byte marker straight into the sink before the encrypting stream takes the sink
 * over, so the marker stays plain and must be cut off before decrypting. The tests vary write and
 * read sizes around the decryptor's chunk size and check that the end is reported as a zero-length
 * read. They also check that seeks other than a forward skip raise UnsupportedMethod, and that
 * truncated, empty or badly padded input raises DecryptError.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/stream/AESDecryptSource.h"
#include "core/stream/AesOutputStream.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/WrapperNSData.h"
#include "platform/Digest.h"
#include "platform/NamedException.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

const std::vector<uint8_t> kKey(32, 0x5A);
const std::vector<uint8_t> kIv(16, 0xA5);

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, size_t piece) {
  auto sink = std::make_unique<DataOutputStream>();
  // The raw pointer is kept because ownership of the sink moves into the encrypting stream, yet
  // its bytes are still read after close.
  DataOutputStream* out = sink.get();
  out->write("HDR", 3);
  AesOutputStream enc(std::move(sink), kKey.data(), kIv.data());
  for (size_t i = 0; i < plain.size(); i += piece) {
    // Writes the plaintext in pieces of the given size, with min trimming the last one: 5 bytes in
    // pieces of 3 go out as 3, then 2.
    enc.write(plain.data() + i, static_cast<uint32_t>(std::min(piece, plain.size() - i)));
  }
  // close comes before data() because the final padded block is expected only once the stream is
  // closed.
  enc.close();
  return out->data();
}

std::vector<uint8_t> decryptAll(std::vector<uint8_t> cipher, uint32_t readSize) {
  WrapperNSData source(std::move(cipher));
  AESDecryptSource dec(source, kKey.data(), kIv.data());
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(readSize);
  uint32_t n;
  while ((n = dec.readBytes(buf.data(), readSize)) > 0) out.insert(out.end(), buf.begin(), buf.begin() + n);
  return out;
}

TEST(AesStreams, RoundTripAcrossChunkBoundaries) {
  struct Case {
    size_t size, piece;
    uint32_t readSize;
  } cases[] = {{0, 1, 7},
               {5, 5, 10},
               {16, 3, 16},
               {AESDecryptSource::kChunkSize - 16, 1000, 4096},
               {AESDecryptSource::kChunkSize, 65536, 100000},
               {AESDecryptSource::kChunkSize + 17, 70000, AESDecryptSource::kChunkSize * 2}};
  for (const auto& c : cases) {
    std::vector<uint8_t> plain(c.size);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);
    auto out = encrypt(plain, c.piece);
    // Padding always adds 1 to 16 bytes, so the size rounds up to the next whole block: 0 bytes
    // give 3 + 16, and 16 bytes give 3 + 32.
    ASSERT_EQ(out.size(), 3 + (c.size / 16 + 1) * 16) << c.size;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{'H', 'D', 'R'}));
    EXPECT_EQ(decryptAll(std::vector<uint8_t>(out.begin() + 3, out.end()), c.readSize), plain) << c.size;
  }
}

TEST(AesStreams, ShortReadsAndUnsupportedMoves) {
  auto out = encrypt({1, 2, 3, 4, 5}, 5);
  WrapperNSData source(std::vector<uint8_t>(out.begin() + 3, out.end()));
  AESDecryptSource dec(source, kKey.data(), kIv.data());
  uint8_t buf[10];
  // Five plaintext bytes are returned even though ten were asked for; the next read gets 0, which
  // marks the end.
  EXPECT_EQ(dec.readBytes(buf, 10), 5u);
  EXPECT_EQ(dec.readBytes(buf, 10), 0u);

  // Both the exception name and the reason must match, so a different message fails even if the
  // exception type is right.
  auto expectUnsupported = [](auto call, const char* reason) {
    try {
      call();
      ADD_FAILURE() << "no exception for " << reason;
    } catch (const NamedException& e) {
      EXPECT_EQ(e.name(), "UnsupportedMethod");
      EXPECT_EQ(e.reason(), reason);
    }
  };
  expectUnsupported([&] { dec.moveReadOffset(-1); }, "moveReadOffset");
  expectUnsupported([&] { dec.setReadOffset(0); }, "setReadOffset");
  expectUnsupported([&] { dec.lengthOfRemainingReadbleBytes(); }, "lengthOfRemainingReadbleBytes");
}

TEST(AesStreams, SkipsForward) {
  std::vector<uint8_t> plain(100);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
  auto out = encrypt(plain, 100);
  WrapperNSData source(std::vector<uint8_t>(out.begin() + 3, out.end()));
  AESDecryptSource dec(source, kKey.data(), kIv.data());
  // A forward skip is expected to return 0; the next byte is then 40, because plain[i] is i.
  EXPECT_EQ(dec.moveReadOffset(40), 0u);
  uint8_t b;
  ASSERT_EQ(dec.readBytes(&b, 1), 1u);
  EXPECT_EQ(b, 40);
}

TEST(AesStreams, DamageEndsInDecryptError) {
  auto good = encrypt(std::vector<uint8_t>(40, 7), 40);
  std::vector<uint8_t> cipher(good.begin() + 3, good.end());
  std::vector<std::vector<uint8_t>> damaged = {
      std::vector<uint8_t>(cipher.begin(), cipher.end() - 1),  // not a multiple of 16
      {},                                                      // nothing at all
  };
  auto wrongPadding = cipher;
  // Flipping a bit in the last byte spoils the final block, which is expected to fail the padding
  // check.
  wrongPadding.back() ^= 0x01;
  damaged.push_back(wrongPadding);
  for (auto& d : damaged) {
    WrapperNSData source(d);
    AESDecryptSource dec(source, kKey.data(), kIv.data());
    uint8_t buf[64];
    try {
      dec.readBytes(buf, sizeof buf);
      ADD_FAILURE() << "no failure for " << d.size() << " bytes";
    } catch (const NamedException& e) {
      EXPECT_EQ(e.name(), "DecryptError");
      EXPECT_EQ(e.reason(), "DecryptError");
    }
  }
}

}  // namespace
}  // namespace corvane

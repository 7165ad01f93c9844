// The cryptography stand-in against published known answers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/AesTransform.h"
#include "platform/Cryptor.h"
#include "platform/Digest.h"
#include "platform/Random.h"

namespace corvane::platform {
namespace {

// Parses pairs of hex digits. An odd trailing digit is dropped, so "abc" gives {0xab}.
std::vector<uint8_t> hex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return out;
}

// Two lowercase digits per byte, so {0x0b, 0xff} gives "0bff". The 3-char buffer holds the two
// digits and the terminator.
template <typename Bytes>
std::string toHex(const Bytes& b) {
  std::string out;
  char two[3];
  for (uint8_t c : b) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Compares against published known answers. The empty input checks that finishing with no data
// still gives the fixed value.
TEST(Digest, KnownAnswers) {
  EXPECT_EQ(toHex(Digest::sha256(bytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(toHex(Digest::sha256(bytes(""))), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(toHex(Digest::sha1(bytes("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(toHex(Digest::md5(bytes("abc"))), "900150983cd24fb0d6963f7d28e17f72");

  // Incremental in uneven pieces, and reusable after final().
  Sha256 sha;
  std::string msg = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // The 56 characters go in as 11 pieces of 5 and a last piece of 1, which min clamps, so the
  // updates cross block boundaries unevenly.
  for (size_t i = 0; i < msg.size(); i += 5) sha.update(msg.data() + i, std::min<size_t>(5, msg.size() - i));
  EXPECT_EQ(toHex(sha.finish()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  sha.update(bytes("abc"));
  // finish() resets the state, so the next digest equals the one-shot "abc" value.
  EXPECT_EQ(toHex(sha.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The keys are shorter than the 64-byte block, plain text, and longer than a block (80 bytes,
// which is hashed first).
TEST(Digest, HmacSha1Rfc2202) {
  EXPECT_EQ(toHex(hmacSha1(std::vector<uint8_t>(20, 0x0b), bytes("Hi There"))),
            "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(toHex(hmacSha1(bytes("Jefe"), bytes("what do ya want for nothing?"))),
            "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(toHex(hmacSha1(std::vector<uint8_t>(80, 0xaa),
                           bytes("Test Using Larger Than Block-Size Key - Hash Key First"))),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
}

TEST(Cryptor, Aes256EcbFips197) {
  auto key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  auto block = hex("00112233445566778899aabbccddeeff");
  // ECB takes no IV. The decryptor on the same key must restore the block in place.
  Cryptor enc(Cryptor::Operation::Encrypt, Cryptor::Mode::EcbNoPadding, key.data(), nullptr);
  ASSERT_TRUE(enc.processInPlace(block.data(), 16));
  EXPECT_EQ(toHex(block), "8ea2b7ca516745bfeafc49904b496089");
  Cryptor dec(Cryptor::Operation::Decrypt, Cryptor::Mode::EcbNoPadding, key.data(), nullptr);
  ASSERT_TRUE(dec.processInPlace(block.data(), 16));
  EXPECT_EQ(toHex(block), "00112233445566778899aabbccddeeff");
}

TEST(Cryptor, CbcPaddingInPieces) {
  auto key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  auto iv = hex("000102030405060708090a0b0c0d0e0f");
  // NIST SP 800-38A F.2.5, first block, then one block of padding.
  auto plain = hex("6bc1bee22e409f96e93d7e117393172a");
  Cryptor enc(Cryptor::Operation::Encrypt, Cryptor::Mode::CbcPkcs7, key.data(), iv.data());
  // With final output, a full block still gets a whole padding block: 16 + 16 = 32.
  EXPECT_EQ(enc.outputLength(16, true), 32u);
  std::vector<uint8_t> out(48);
  size_t n = 0, m = 0;
  ASSERT_TRUE(enc.update(plain.data(), 7, out.data(), n));
  // The 7 bytes are buffered, and nothing is written.
  EXPECT_EQ(n, 0u);
  ASSERT_TRUE(enc.update(plain.data() + 7, 9, out.data(), n));
  // 7 + 9 = 16 completes a block. n is the count for this call only, which is why both calls can
  // write at out.data().
  ASSERT_EQ(n, 16u);
  ASSERT_TRUE(enc.final(out.data() + n, m));
  ASSERT_EQ(m, 16u);
  EXPECT_EQ(toHex(std::vector<uint8_t>(out.begin(), out.begin() + 16)), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");

  Cryptor dec(Cryptor::Operation::Decrypt, Cryptor::Mode::CbcPkcs7, key.data(), iv.data());
  std::vector<uint8_t> back(48);
  // The decryptor may hold back the last block for the padding check, so only the sum n + m is
  // checked.
  ASSERT_TRUE(dec.update(out.data(), 32, back.data(), n));
  ASSERT_TRUE(dec.final(back.data() + n, m));
  EXPECT_EQ(n + m, 16u);
  EXPECT_EQ(toHex(std::vector<uint8_t>(back.begin(), back.begin() + 16)), toHex(plain));

  // A wrong key fails the padding check (for this input).
  auto wrong = key;
  wrong[0] ^= 1;
  Cryptor bad(Cryptor::Operation::Decrypt, Cryptor::Mode::CbcPkcs7, wrong.data(), iv.data());
  ASSERT_TRUE(bad.update(out.data(), 32, back.data(), n));
  // update succeeds; the wrong key shows only when final checks the padding.
  EXPECT_FALSE(bad.final(back.data() + n, m));
}

TEST(Random, BytesAndVersion4Uuids) {
  std::set<std::vector<uint8_t>> seen;
  // 64 random 16-byte values must all be distinct.
  for (int i = 0; i < 64; ++i) seen.insert(randomBytes(16));
  EXPECT_EQ(seen.size(), 64u);
  for (int i = 0; i < 64; ++i) {
    auto u = randomUuid();
    // The high nibble of byte 6 is the version, 4; the top two bits of byte 8 must be 10.
    EXPECT_EQ(u[6] >> 4, 4);
    EXPECT_EQ(u[8] & 0xC0, 0x80);
  }
}

}  // namespace
}  // namespace corvane::platform

namespace corvane::platform {
namespace {

TEST(AesTransform, InstructionsAndCryptorAgree) {
  std::vector<uint8_t> key(32);
  // Bytes i * 13 + 1 wrap mod 256; for i = 31 that is 404, stored as 148.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 13 + 1);
  AesTransform fast(key.data());
  AesTransform slow(key.data());
  // slow is forced to use Cryptor, so the loop checks that both paths agree for 0, 1, 2 and 1000
  // repetitions.
  slow.forceCryptor();
  for (uint64_t times : {0ull, 1ull, 2ull, 1000ull}) {
    std::vector<uint8_t> a(32), b(32);
    for (size_t i = 0; i < 32; ++i) a[i] = b[i] = static_cast<uint8_t>(i);
    fast.encrypt(a.data(), times);
    slow.encrypt(b.data(), times);
    EXPECT_EQ(a, b) << times << " rounds";
  }
  // FIPS-197 C.3 through the transform: one round of the first block.
  auto fipsKey = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  AesTransform fips(fipsKey.data());
  auto data = hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  fips.encrypt(data.data(), 1);
  // Each 16-byte half is encrypted on its own with the same key, so an identical block appears
  // twice.
  EXPECT_EQ(toHex(data), "8ea2b7ca516745bfeafc49904b4960898ea2b7ca516745bfeafc49904b496089");
}

}  // namespace
}  // namespace corvane::platform

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/kdb4/Arc4RandomStream.h"
#include "core/kdb4/Salsa20RandomStream.h"
#include "platform/Digest.h"

namespace corvane {
namespace {

std::vector<uint8_t> fromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<uint8_t> keyStream(RandomStream& stream, size_t n) {
  std::vector<uint8_t> zeros(n, 0);
  stream.xor_(zeros);
  return zeros;
}

// Published Salsa20/20 vectors (256-bit key, 64-bit nonce, counter from 0).
struct SalsaVector {
  const char* key;
  const char* nonce;
  size_t offset;
  const char* stream;
};
const SalsaVector kSalsaVectors[] = {
    // eSTREAM verified test vectors, Salsa20/20 256-bit key, set 1 vector 0.
    {"8000000000000000000000000000000000000000000000000000000000000000", "0000000000000000", 0,
     "e3be8fdd8beca2e3ea8ef9475b29a6e7003951e1097a5c38d23b7a5fad9f6844"
     "b22c97559e2723c7cbbd3fe4fc8d9a0744652a83e72a9c461876af4d7ef1a117"},
    // Key 01..20, nonce 03 01 04 01 05 09 02 06: blocks 0-2 (crosses two block boundaries).
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", "0301040105090206", 0,
     "6ebcbdbf76fccc64ab05542bee8a67cbc28fa2e141fbefbb3a2f9b221909c8d7d4295258cb539770dd24d7ac3443769ffa27a50e60644264dc8b6b612683372e"
     "085d0a12bf240b189ce2b78289862b56fdc9fcffc33bef9325a2e81b98fb3fb9aa04cf434615ceffeb985c1cb08d8440e90b1d56ddeaea16d9e15affff1f698c"
     "483c7a466af1fe062574adfd2b06a62b4d98440719ea776385c470349a7ed6969583463ed5d26b8fefccb205da0f5bfa98c77812fe756b09eacc282aa42f4baf"},
};

TEST(Salsa20RandomStream, MatchesPublishedVectors) {
  for (const auto& v : kSalsaVectors) {
    auto key = fromHex(v.key);
    auto nonce = fromHex(v.nonce);
    auto expected = fromHex(v.stream);
    Salsa20RandomStream stream(key.data(), nonce.data());
    EXPECT_EQ(keyStream(stream, expected.size()), expected) << v.key;
  }
}

TEST(Salsa20RandomStream, ValuesConsumeTheStreamInOrderAcrossBlocks) {
  auto key = fromHex(kSalsaVectors[1].key);
  auto nonce = fromHex(kSalsaVectors[1].nonce);
  auto whole = fromHex(kSalsaVectors[1].stream);
  Salsa20RandomStream stream(key.data(), nonce.data());
  // 5 bytes, an empty value (consumes nothing), then 70 bytes: bytes 5-63 of block 0 and 0-10 of block 1.
  auto first = keyStream(stream, 5);
  auto empty = keyStream(stream, 0);
  auto second = keyStream(stream, 70);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(first, std::vector<uint8_t>(whole.begin(), whole.begin() + 5));
  EXPECT_EQ(second, std::vector<uint8_t>(whole.begin() + 5, whole.begin() + 75));
}

TEST(Salsa20RandomStream, KdbxKeyIsTheHashOfTheHeaderFieldWithTheFixedNonce) {
  std::vector<uint8_t> field(32, 0x42);  // hashed even when it already is 32 bytes
  auto hashed = platform::Digest::sha256(field);
  Salsa20RandomStream kdbx(field);
  Salsa20RandomStream raw(hashed.data(), Salsa20RandomStream::kIV.data());
  EXPECT_EQ(keyStream(kdbx, 200), keyStream(raw, 200));

  // Enciphering twice with fresh streams of the same key gives the data back.
  std::vector<uint8_t> data = {'s', 'e', 'c', 'r', 'e', 't'};
  auto copy = data;
  Salsa20RandomStream a(field), b(field);
  a.xor_(copy);
  EXPECT_NE(copy, data);
  b.xor_(copy);
  EXPECT_EQ(copy, data);
}

TEST(Arc4RandomStream, DropsTheFirst512BytesAndLeavesNoGapBetweenBatches) {
  // RC4 with the key 01 02 03 04 05 (RFC 6229): output bytes 512-527 and 1535-1550.
  std::vector<uint8_t> key = {1, 2, 3, 4, 5};
  Arc4RandomStream stream(key);
  auto used = keyStream(stream, 1100);
  EXPECT_EQ(std::vector<uint8_t>(used.begin(), used.begin() + 16), fromHex("6459844432a7da923cfb3eb4980661f6"));
  // The 1024th byte used is RC4 output byte 1536 (index 1535): it lies in the second batch.
  EXPECT_EQ(std::vector<uint8_t>(used.begin() + 1023, used.begin() + 1039), fromHex("ead8729db41882259bee4f825325f5a1"));
}

TEST(Arc4RandomStream, RefusesAnEmptyKey) {
  EXPECT_THROW(Arc4RandomStream(std::span<const uint8_t>()), std::invalid_argument);
}

}  // namespace
}  // namespace corvane

// ChaCha20 as the KDBX 4 outer cipher and inner random stream.
#include <gtest/gtest.h>

#include <vector>

#include "core/kdb4/ChaCha20Cipher.h"
#include "core/kdb4/ChaCha20RandomStream.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using test::toHex;

// RFC 7539, A.1 test vector 1: all-zero key and nonce, block counter 0.
constexpr const char* kZeroKeyStream =
    "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
    "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586";

TEST(ChaCha20, KeyStreamMatchesPublishedVectorAcrossCalls) {
  const uint8_t zeros[32] = {};
  ChaCha20Cipher cipher(zeros, zeros);
  std::vector<uint8_t> data(64);
  // In two calls: the second continues the key stream where the first stopped.
  cipher.apply(data.data(), data.data(), 5);
  cipher.apply(data.data() + 5, data.data() + 5, 59);
  EXPECT_EQ(toHex(data.data(), data.size()), kZeroKeyStream);
}

TEST(ChaCha20, RandomStreamKeyIsSha512OfTheHeaderKey) {
  // Two fresh streams of one key give each other's inverse; a different key does not.
  std::vector<uint8_t> key(64, 0x42);
  std::vector<uint8_t> plain(130);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> data = plain;
  ChaCha20RandomStream a(key);
  a.xor_(std::span(data).first(7));
  a.xor_(std::span(data).subspan(7));
  EXPECT_NE(data, plain);
  ChaCha20RandomStream b(key);
  b.xor_(data);
  EXPECT_EQ(data, plain);

  // The key stream is ChaCha20 under the first 32 bytes of SHA-512(key), nonce the next 12.
  // SHA-512 of the empty key: cf83e135 7eefb8bd f1542850 d66d8007 d620e405 0b5715dc 83f4a921 d36ce9ce ...
  const uint8_t sha512Empty[44] = {0xcf, 0x83, 0xe1, 0x35, 0x7e, 0xef, 0xb8, 0xbd, 0xf1, 0x54, 0x28,
                                   0x50, 0xd6, 0x6d, 0x80, 0x07, 0xd6, 0x20, 0xe4, 0x05, 0x0b, 0x57,
                                   0x15, 0xdc, 0x83, 0xf4, 0xa9, 0x21, 0xd3, 0x6c, 0xe9, 0xce, 0x47,
                                   0xd0, 0xd1, 0x3c, 0x5d, 0x85, 0xf2, 0xb0, 0xff, 0x83, 0x18, 0xd2};
  std::vector<uint8_t> fromStream(64), fromCipher(64);
  ChaCha20RandomStream(std::span<const uint8_t>()).xor_(fromStream);
  ChaCha20Cipher(sha512Empty, sha512Empty + 32).apply(fromCipher.data(), fromCipher.data(), 64);
  EXPECT_EQ(fromStream, fromCipher);
}

}  // namespace
}  // namespace corvane

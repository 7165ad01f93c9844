/*
 * Checks the small byte-level helpers on their edge cases. It covers ByteBuffer hashing, equality
 * and hex text, UUID creation and length checks, and WrapperNSData offsets that clamp past the
 * end. Also covered: MemoryBinaryContainer keeping only its first store, the strict and tolerant
 * Base64 decoders, string encoding and UTF-8 validation, and little-endian reads that run out of
 * data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteBuffer.h"
#include "core/MemoryBinaryContainer.h"
#include "core/Utils.h"
#include "core/stream/WrapperNSData.h"
#include "platform/Base64.h"
#include "platform/NamedException.h"
#include "platform/UUID.h"

namespace corvane {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

TEST(ByteBuffer, HashEqualityAndDescription) {
  // These three values agree with a hash that starts at 1 and takes 17 * h + byte per byte: an
  // empty buffer gives 1, one zero byte gives 17, and {1, 2} gives 17 * (17 + 1) + 2 = 308.
  EXPECT_EQ(ByteBuffer().hash(), 1u);
  EXPECT_EQ(ByteBuffer(1).hash(), 17u);
  std::vector<uint8_t> one2 = {1, 2};
  EXPECT_EQ(ByteBuffer(std::span<const uint8_t>(one2)).hash(), 308u);

  std::vector<uint8_t> longer = {1, 2, 3};
  EXPECT_FALSE(ByteBuffer(std::span<const uint8_t>(one2)) == ByteBuffer(std::span<const uint8_t>(longer)));
  EXPECT_TRUE(ByteBuffer(std::span<const uint8_t>(one2)) == ByteBuffer(std::span<const uint8_t>(one2)));

  std::vector<uint8_t> three = {0x01, 0xAB, 0xFF};
  // Each byte is written as two uppercase hex digits followed by a space, trailing space included.
  EXPECT_EQ(ByteBuffer(std::span<const uint8_t>(three)).description(), "01 AB FF ");
}

TEST(ByteBuffer, ShortSourceLeavesZeros) {
  WrapperNSData source(std::vector<uint8_t>{7, 8});
  // The source holds only 2 of the 4 bytes asked for; the rest of the buffer is expected to stay
  // zero rather than fail.
  ByteBuffer b(4, source);
  EXPECT_EQ(std::vector<uint8_t>(b._bytes(), b._bytes() + 4), (std::vector<uint8_t>{7, 8, 0, 0}));
}

TEST(UUIDTest, AesIdentifierAndRandomUuids) {
  EXPECT_EQ(UUID::getAESUUID().description(), "31C1F2E6-BF71-4350-BE58-05216AFC5AFF");
  // The AES identifier is a single shared object, so every call returns the same address.
  EXPECT_EQ(&UUID::getAESUUID(), &UUID::getAESUUID());

  UUID a, b;
  EXPECT_FALSE(a == b);
  // The high four bits of byte 6 of a random UUID hold its version.
  EXPECT_EQ(a._bytes()[6] >> 4, 4);  // version 4
  std::string base64 = UUID::GetNewUUIDBase64();
  EXPECT_EQ(base64.size(), 24u);
  // 16 bytes are five 3-byte groups plus one byte, so Base64 gives 24 characters ending in two '='
  // signs.
  EXPECT_EQ(base64.substr(22), "==");

  uint8_t out[16];
  EXPECT_NO_THROW(a.getBytes(out, 16));
  try {
    a.getBytes(out, 15);
    FAIL() << "no exception";
  } catch (const NamedException& e) {
    EXPECT_EQ(e.name(), "IllegalArgumentException");
    // The reason is compared word for word, spelling included.
    EXPECT_EQ(e.reason(), "Length is less then 16 bytes");
  }
}

TEST(WrapperNSData, OffsetsClampAndWrap) {
  WrapperNSData d(std::vector<uint8_t>(10, 0xAA));
  // An offset past the end is clamped to the length, 10, so nothing is left to read.
  EXPECT_EQ(d.setReadOffset(25), 10u);
  uint8_t buf[8];
  EXPECT_EQ(d.readBytes(buf, 8), 0u);

  d.setReadOffset(2);
  EXPECT_EQ(d.moveReadOffset(-3), 10u);  // below 0 wraps and is clamped to the end

  d.setReadOffset(6);
  // Starting at offset 6 of 10, a read of 8 returns only the remaining 4 bytes.
  EXPECT_EQ(d.readBytes(buf, 8), 4u);
  EXPECT_EQ(d.lengthOfRemainingReadbleBytes(), 0u);
}

TEST(WrapperNSData, MissingFileHasNoData) {
  auto d = WrapperNSData::initWithContentsOfMappedFile("/nonexistent/corvane-test");
  EXPECT_FALSE(d->hasData());
  uint8_t buf[4];
  // A missing file gives an object with no data, not an exception, and reads from it return 0.
  EXPECT_EQ(d->readBytes(buf, 4), 0u);
}

TEST(MemoryBinaryContainer, KeepsTheFirstStoreOnly) {
  WrapperNSData first(std::vector<uint8_t>{1, 2, 3});
  WrapperNSData second(std::vector<uint8_t>{9, 9});
  MemoryBinaryContainer c;
  EXPECT_EQ(c.getSize(), 0u);
  c.storeBinary(first, 3);
  c.storeBinary(second, 2);
  EXPECT_EQ(c.getSize(), 3u);
  EXPECT_EQ(c.getBinary()[2], 3);
  // The second store is ignored and does not consume its source: both bytes of second are still
  // unread.
  EXPECT_EQ(second.lengthOfRemainingReadbleBytes(), 2u);
}

TEST(Base64, EncodeAndBothDecoders) {
  EXPECT_EQ(text(Base64::encode(bytes("abc"))), "YWJj");
  EXPECT_EQ(text(Base64::encode(std::vector<uint8_t>{0})), "AA==");
  EXPECT_EQ(text(Base64::encode(bytes("ab"))), "YWI=");
  EXPECT_EQ(text(Base64::decode(std::string_view("YWJjZA=="))), "abcd");
  EXPECT_EQ(text(Base64::decode(std::string_view("YWI="))), "ab");

  struct Case {
    const char* input;
    const char* output;
  } tolerant[] = {{"YW Jj\n", "abc"}, {"YWI=", "ab"}, {"YQ", "a"}, {"Y", ""}, {"", ""}, {"Y=W=J=j", "abc"}};
  for (const auto& c : tolerant) {
    // The tolerant decoder appends to out; the '>' already there must survive in front of the
    // result.
    std::vector<uint8_t> out = {'>'};
    Base64::decode(std::string_view(c.input), out);
    EXPECT_EQ(text(out), std::string(">") + c.output) << c.input;
  }
}

TEST(Utils, StringEncodings) {
  ByteBuffer cp = Utils::createByteBufferForString("Grüße-€", Utils::kWindowsCP1252StringEncoding);
  EXPECT_EQ(std::vector<uint8_t>(cp._bytes(), cp._bytes() + cp._size()),
            (std::vector<uint8_t>{'G', 'r', 0xFC, 0xDF, 'e', '-', 0x80}));
  // A string with any character outside Windows-1252 gives an empty buffer, not a partial one; in
  // UTF-8 the two characters take 3 bytes each.
  EXPECT_EQ(Utils::createByteBufferForString("密码", Utils::kWindowsCP1252StringEncoding)._size(), 0u);
  EXPECT_EQ(Utils::createByteBufferForString("密码", Utils::kUTF8StringEncoding)._size(), 6u);

  EXPECT_TRUE(Utils::isValidUtf8("plain ✓ 🔑"));
  // Each string breaks the UTF-8 encoding rules in a different way.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xE2\x82", "\x80"}) {
    EXPECT_FALSE(Utils::isValidUtf8(bad)) << bad;
  }
  EXPECT_TRUE(Utils::emptyString(std::nullopt));
  EXPECT_TRUE(Utils::emptyString(std::string()));
  EXPECT_FALSE(Utils::emptyString(std::string("x")));
}

TEST(Utils, LittleEndianReadsAndHexDump) {
  WrapperNSData d(std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09});
  EXPECT_EQ(Utils::readInt8LE(d), 0x01);
  // Reads consume the data in order: after 0x01, bytes 02 03 read little-endian give 0x0302.
  EXPECT_EQ(Utils::readInt16LE(d), 0x0302);
  EXPECT_EQ(Utils::readInt32LE(d), 0x07060504u);
  EXPECT_EQ(Utils::readInt16LE(d), 0x0908);  // exactly what was left
  EXPECT_EQ(Utils::readInt32LE(d), 0u);      // nothing left: zero, no read beyond the data

  std::vector<uint8_t> abc = {'a', 'b', 'c'};
  EXPECT_EQ(Utils::hexDumpData(abc),
            "00000000  61 62 63                                            |abc             |\n");
}

}  // namespace
}  // namespace corvane

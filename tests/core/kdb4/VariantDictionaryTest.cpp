// The typed key-value list of KDBX 4 headers: every type read back as
// written, and malformed forms refused rather than read past their end.
#include <gtest/gtest.h>

#include "core/kdb4/VariantDictionary.h"

namespace corvane {
namespace {

using Bytes = VariantDictionary::Bytes;

// One value of each type plus an empty byte array, in a fixed order; the other tests rely on "i32"
// being at index 3.
VariantDictionary everyType() {
  VariantDictionary d;
  d.set("u32", uint32_t{0xDEADBEEF});
  d.set("u64", uint64_t{0x0102030405060708});
  d.set("bool", true);
  d.set("i32", int32_t{-2});
  d.set("i64", int64_t{-3});
  d.set("text", std::string("Grüße"));
  d.set("bytes", Bytes{0, 1, 2, 255});
  d.set("empty", Bytes{});
  return d;
}

TEST(VariantDictionary, EveryTypeReadsBackInOrder) {
  VariantDictionary d = everyType();
  Bytes bytes = d.write();
  // Version 1.0, then the first item: UInt32 "u32" = EF BE AD DE.
  ASSERT_GE(bytes.size(), 18u);
  // 00 01 is the version, minor byte first, giving 1.0. Next comes type 0x04, then a little-endian
  // 4-byte key length of 3, the key, a 4-byte value length of 4, and the value EF BE AD DE.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 18),
            (Bytes{0x00, 0x01, 0x04, 3, 0, 0, 0, 'u', '3', '2', 4, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE}));
  // A single 0x00 type byte ends the list.
  EXPECT_EQ(bytes.back(), 0x00);
  auto read = VariantDictionary::read(bytes);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, d);
  // Writing what was read gives the same bytes, so nothing is reordered or normalised.
  EXPECT_EQ(read->write(), bytes);
  ASSERT_NE(read->get<int64_t>("i64"), nullptr);
  EXPECT_EQ(*read->get<int64_t>("i64"), -3);
  EXPECT_EQ(read->get<uint64_t>("u32"), nullptr) << "a value is only found under its own type";
}

TEST(VariantDictionary, SetReplacesInPlace) {
  VariantDictionary d = everyType();
  // Setting an existing key overwrites its value without moving the item to the end.
  d.set("i32", int32_t{7});
  EXPECT_EQ(d.items()[3].first, "i32");
  EXPECT_EQ(*d.get<int32_t>("i32"), 7);
}

TEST(VariantDictionary, EveryTruncationIsRefused) {
  Bytes bytes = everyType().write();
  // Every proper prefix is refused, the empty one included. The full length is never tried.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(VariantDictionary::read(std::span(bytes.data(), n)).has_value()) << n << " bytes";
  }
}

TEST(VariantDictionary, MalformedFormsAreRefused) {
  // Wraps one value in a complete version 1.0 dictionary with the key "k", a declared length equal
  // to the value's size, and the terminator. Only the type and the value vary.
  auto item = [](uint8_t type, Bytes value) {
    Bytes b = {0x00, 0x01, type, 1, 0, 0, 0, 'k'};
    uint32_t n = static_cast<uint32_t>(value.size());
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(n >> (8 * i)));
    b.insert(b.end(), value.begin(), value.end());
    b.push_back(0);
    return b;
  };
  // Two Bool items, both under "k", followed by the terminator.
  Bytes twice = {0x00, 0x01, 0x08, 1, 0, 0, 0, 'k', 1, 0, 0, 0, 1, 0x08, 1, 0, 0, 0, 'k', 1, 0, 0, 0, 0, 0};
  // A key length of FF FF FF FF reads as -1 when taken as signed.
  Bytes negativeKey = {0x00, 0x01, 0x08, 0xFF, 0xFF, 0xFF, 0xFF};
  // The declared value length is 0x7FFFFFFF, while only the terminator byte follows.
  Bytes hugeValue = {0x00, 0x01, 0x42, 1, 0, 0, 0, 'k', 0xFF, 0xFF, 0xFF, 0x7F, 0};
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"major version 2", {0x00, 0x02, 0x00}},
      {"major version 0", {0x00, 0x00, 0x00}},
      {"unknown type", item(0x07, {1, 2, 3, 4})},
      {"UInt32 of 3 bytes", item(0x04, {1, 2, 3})},
      {"UInt64 of 4 bytes", item(0x05, {1, 2, 3, 4})},
      {"Bool of 2 bytes", item(0x08, {1, 0})},
      {"Int32 of 8 bytes", item(0x0C, Bytes(8))},
      {"Int64 of 0 bytes", item(0x0D, {})},
      {"a key given twice", twice},
      {"negative key length", negativeKey},
      {"value longer than the data", hugeValue},
  };
  for (const Case& c : cases) EXPECT_FALSE(VariantDictionary::read(c.bytes).has_value()) << c.what;
  // A minor version above 0 is read.
  EXPECT_TRUE(VariantDictionary::read(Bytes{0x05, 0x01, 0x00}).has_value());
}

}  // namespace
}  // namespace corvane

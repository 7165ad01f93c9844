// The outer and inner headers of KDBX 4 files: read back as written, and
// each defect named, the outer header's checked in the order fields, then SHA-256.
#include <gtest/gtest.h>

#include <vector>

#include "core/KdbFailures.h"
#include "core/kdb4/Kdbx4Header.h"
#include "core/kdb4/Kdbx4InnerHeader.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/WrapperNSData.h"
#include "platform/Digest.h"

namespace corvane {
namespace {

using Bytes = std::vector<uint8_t>;
// Bytes 4 to 7 of headerFile's output hold this value in little-endian order, and readHeader hands
// it to the reader after skipping the first 8 bytes.
constexpr uint32_t kSignature2 = 0xB54BFB67;

// One header field as laid out on disk: the id byte, a four-byte little-endian length, then the
// data.
struct Field {
  uint8_t id;
  Bytes data;
};

// Least significant byte first: le32(1) gives {1, 0, 0, 0} and le32(0x00050000) gives {0, 0, 5,
// 0}.
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// A header the reader accepts: the AES cipher id, compression 1, a 32-byte master seed, a 16-byte
// IV, KDF parameters, then the end field. The defect cases edit a copy of this list.
std::vector<Field> goodFields() {
  const auto& aes = Kdbx4Header::kAesUuid;
  return {{2, Bytes(aes.begin(), aes.end())}, {3, le32(1)},        {4, Bytes(32, 4)},
          {7, Bytes(16, 7)},                  {11, {0, 1, 0}},     {0, {13, 10, 13, 10}}};
}

// Signatures, version, the fields, then their SHA-256 and a stand-in HMAC.
Bytes headerFile(uint32_t version, const std::vector<Field>& fields) {
  Bytes bytes = {0x03, 0xD9, 0xA2, 0x9A, 0x67, 0xFB, 0x4B, 0xB5};
  for (uint8_t b : le32(version)) bytes.push_back(b);
  for (const Field& f : fields) {
    bytes.push_back(f.id);
    // The length takes four bytes, so the 32-byte master seed is written as id 4, then {32, 0, 0,
    // 0}, then its data.
    for (uint8_t b : le32(static_cast<uint32_t>(f.data.size()))) bytes.push_back(b);
    bytes.insert(bytes.end(), f.data.begin(), f.data.end());
  }
  // The digest covers every byte before it, signatures and version included, so each file built
  // here carries a hash that matches its own fields.
  auto hash = platform::Digest::sha256(bytes);
  bytes.insert(bytes.end(), hash.begin(), hash.end());
  // The reader stores these 32 bytes without rejecting them, since the full file passes in
  // EveryTruncationIsNamed.
  bytes.insert(bytes.end(), 32, 0xAA);
  return bytes;
}

// Reads from byte 8 on, as the reader does after format detection.
Kdbx4Header readHeader(const Bytes& file) {
  WrapperNSData source(file);
  source.setReadOffset(8);
  return Kdbx4Header::read(source, kSignature2);
}

TEST(Kdbx4Header, ReadsBackWhatWasSerialized) {
  Kdbx4Header header;
  header.version = Kdbx4Header::kVersion41;
  header.cipher = Kdbx4Header::Cipher::ChaCha20;
  header.compression = Kdbx4Header::kCompressionNone;
  header.masterSeed = Bytes(32, 0x11);
  // Twelve bytes pass here under ChaCha20, while the same length under AES is rejected as
  // kInvalidEncryptionIV, so the IV length the reader requires depends on the cipher.
  header.encryptionIV = Bytes(12, 0x22);
  header.kdfParameters = {0x00, 0x01, 0x00};
  header.publicCustomData = Bytes{0x00, 0x01, 0x00};
  header.serialize();
  Bytes file = header.bytes;
  // The reader accepts this digest placed after the serialized bytes, so hash() yields the value
  // the reader expects there.
  auto hash = header.hash();
  file.insert(file.end(), hash.begin(), hash.end());
  // Filling the HMAC slot with 0x55 lets the test confirm that these are the bytes stored as
  // storedHmac.
  file.insert(file.end(), 32, 0x55);
  file.push_back(0x99);  // the payload begins

  WrapperNSData source(file);
  source.setReadOffset(8);
  Kdbx4Header read = Kdbx4Header::read(source, kSignature2);
  EXPECT_EQ(read.version, Kdbx4Header::kVersion41);
  EXPECT_EQ(read.cipher, Kdbx4Header::Cipher::ChaCha20);
  EXPECT_EQ(read.compression, Kdbx4Header::kCompressionNone);
  EXPECT_EQ(read.masterSeed, header.masterSeed);
  EXPECT_EQ(read.encryptionIV, header.encryptionIV);
  EXPECT_EQ(read.kdfParameters, header.kdfParameters);
  EXPECT_EQ(read.publicCustomData, header.publicCustomData);
  EXPECT_EQ(read.bytes, header.bytes);
  HmacSha256::Tag storedHmac;
  storedHmac.fill(0x55);
  EXPECT_EQ(read.storedHmac, storedHmac);
  EXPECT_EQ(source.lengthOfRemainingReadbleBytes(), 1u) << "left at the payload";
}

TEST(Kdbx4Header, EachDefectIsNamed) {
  // Each case starts from a fresh copy of goodFields and applies one edit, so the file differs
  // from a valid one in a single way and its hash still matches; only badHash breaks the hash.
  auto with = [](auto edit) {
    std::vector<Field> fields = goodFields();
    edit(fields);
    return headerFile(Kdbx4Header::kVersion4, fields);
  };
  auto replace = [&with](uint8_t id, Bytes data) {
    return with([id, data](std::vector<Field>& fields) {
      for (Field& f : fields) {
        // Replaces every field with that id; an absent id leaves the list unchanged.
        if (f.id == id) f.data = data;
      }
    });
  };
  auto drop = [&with](uint8_t id) {
    return with([id](std::vector<Field>& fields) { std::erase_if(fields, [id](const Field& f) { return f.id == id; }); });
  };
  auto insert = [&with](uint8_t id) {
    // The inserted field goes first, ahead of the cipher id, with 8 zero bytes of data.
    return with([id](std::vector<Field>& fields) { fields.insert(fields.begin(), Field{id, Bytes(8)}); });
  };
  Bytes twofish = {0xAD, 0x68, 0xF2, 0x9F, 0x57, 0x6F, 0x4B, 0xB9, 0xA3, 0x6A, 0xD4, 0x7A, 0xF9, 0x65, 0x34, 0x6C};
  Bytes badHash = headerFile(Kdbx4Header::kVersion4, goodFields());
  // The hash and the HMAC take the last 64 bytes, so index size - 65 is the final byte before
  // them.
  badHash[badHash.size() - 65] ^= 1;  // the end field's data, changed after the hash was computed
  struct Case {
    const char* what;
    Bytes file;
    FailureCode code;
    const char* reason;
  } cases[] = {
      {"version 5.0", headerFile(0x00050000, goodFields()), FailureCode::Unsupported, failure::kUnsupportedVersion},
      {"version 3.1", headerFile(0x00030001, goodFields()), FailureCode::Unsupported, failure::kUnsupportedVersion},
      {"Twofish", replace(2, twofish), FailureCode::Unsupported, failure::kUnsupportedCipher},
      {"cipher id of 15 bytes", replace(2, Bytes(15)), FailureCode::InvalidHeader, failure::kInvalidCipherId},
      {"no cipher", drop(2), FailureCode::InvalidHeader, failure::kInvalidCipherId},
      {"compression 2", replace(3, le32(2)), FailureCode::InvalidHeader, failure::kInvalidCompression},
      {"master seed of 16 bytes", replace(4, Bytes(16)), FailureCode::InvalidHeader, failure::kInvalidMasterSeed},
      {"no master seed", drop(4), FailureCode::InvalidHeader, failure::kInvalidMasterSeed},
      {"AES IV of 12 bytes", replace(7, Bytes(12)), FailureCode::InvalidHeader, failure::kInvalidEncryptionIV},
      {"transform rounds (a 3.x field)", insert(6), FailureCode::InvalidHeader, failure::kInvalidField},
      {"field id 13", insert(13), FailureCode::InvalidHeader, failure::kInvalidField},
      {"no KDF parameters", drop(11), FailureCode::Unsupported, failure::kUnsupportedKdf},
      {"SHA-256 mismatch", badHash, FailureCode::InvalidHeader, failure::kInvalidHeaderHash},
  };
  // A case passes only when read throws KdbFailure with both the expected code and reason; an
  // exception of another type is not caught here and ends the test.
  for (const Case& c : cases) {
    try {
      readHeader(c.file);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const KdbFailure& f) {
      EXPECT_EQ(f.code(), c.code) << c.what;
      EXPECT_EQ(f.reason(), c.reason) << c.what;
    }
  }
}

// Cuts the file at every length from 8 bytes, where only the signatures remain, up to one byte
// short of the full HMAC. Each prefix must fail as truncated, whether the cut lands in a field,
// the hash or the HMAC.
TEST(Kdbx4Header, EveryTruncationIsNamed) {
  Bytes file = headerFile(Kdbx4Header::kVersion4, goodFields());
  for (size_t n = 8; n < file.size(); ++n) {
    try {
      readHeader(Bytes(file.begin(), file.begin() + n));
      ADD_FAILURE() << n << " bytes: accepted";
    } catch (const KdbFailure& f) {
      EXPECT_EQ(f.reason(), failure::kTruncatedHeader) << n << " bytes";
    }
  }
  EXPECT_NO_THROW(readHeader(file));
}

Bytes innerBytes(const Kdbx4InnerHeader& header) {
  DataOutputStream out;
  header.write(out);
  return out.data();
}

TEST(Kdbx4InnerHeader, ReadsBackStreamAndBinaries) {
  Kdbx4InnerHeader header;
  header.randomStreamId = Kdbx4InnerHeader::kRandomStreamSalsa20;
  header.randomStreamKey = platform::SecretBytes(std::span<const uint8_t>(Bytes(64, 9)));
  header.binaries.push_back({true, platform::ProtectedValue::seal(std::string_view("secret notes"))});
  // An empty, unprotected binary checks that a binary holding only its flag byte still reads back
  // as an empty entry.
  header.binaries.push_back({false, platform::ProtectedValue::seal(std::string_view(""))});
  Bytes bytes = innerBytes(header);
  bytes.push_back('<');  // the XML follows

  WrapperNSData source(bytes);
  Kdbx4InnerHeader read = Kdbx4InnerHeader::read(source);
  EXPECT_EQ(read.randomStreamId, Kdbx4InnerHeader::kRandomStreamSalsa20);
  EXPECT_TRUE(read.randomStreamKey == header.randomStreamKey);
  ASSERT_EQ(read.binaries.size(), 2u);
  EXPECT_TRUE(read.binaries[0].isProtected);
  EXPECT_TRUE(read.binaries[0].data.revealText().equals("secret notes"));
  EXPECT_FALSE(read.binaries[1].isProtected);
  EXPECT_TRUE(read.binaries[1].data.empty());
  // Only the '<' remains, so read stops right after the end field.
  EXPECT_EQ(source.lengthOfRemainingReadbleBytes(), 1u);
}

TEST(Kdbx4InnerHeader, EachDefectIsNamed) {
  // Builds raw inner-header bytes in the same id, four-byte length, data layout, with no
  // signatures or hash, so a case can hold fields the serializer never writes.
  auto fields = [](std::vector<Field> list) {
    Bytes b;
    for (const Field& f : list) {
      b.push_back(f.id);
      for (uint8_t x : le32(static_cast<uint32_t>(f.data.size()))) b.push_back(x);
      b.insert(b.end(), f.data.begin(), f.data.end());
    }
    return b;
  };
  // Most cases start from stream id 3, this key and an end field, and change or omit one of those
  // parts.
  Bytes key(32, 1);
  struct Case {
    const char* what;
    Bytes bytes;
    FailureCode code;
    const char* reason;
  } cases[] = {
      {"stream id 1", fields({{1, le32(1)}, {2, key}, {0, {}}}), FailureCode::Unsupported,
       failure::kUnsupportedRandomStreamID},
      {"stream id 0", fields({{1, le32(0)}, {2, key}, {0, {}}}), FailureCode::Unsupported,
       failure::kUnsupportedRandomStreamID},
      {"no stream id", fields({{2, key}, {0, {}}}), FailureCode::Unsupported, failure::kUnsupportedRandomStreamID},
      {"stream id 4", fields({{1, le32(4)}, {2, key}, {0, {}}}), FailureCode::InvalidHeader,
       failure::kInvalidCSRAlgorithm},
      {"no stream key", fields({{1, le32(3)}, {0, {}}}), FailureCode::InvalidHeader,
       failure::kInvalidProtectedStreamKey},
      {"stream id of 2 bytes", fields({{1, {3, 0}}, {2, key}, {0, {}}}), FailureCode::InvalidHeader,
       failure::kInvalidInnerHeader},
      {"binary without its flag byte", fields({{1, le32(3)}, {2, key}, {3, {}}, {0, {}}}), FailureCode::InvalidHeader,
       failure::kInvalidInnerHeader},
      {"field id 9", fields({{1, le32(3)}, {2, key}, {9, {}}, {0, {}}}), FailureCode::InvalidHeader,
       failure::kInvalidInnerHeader},
      {"length beyond the data", Bytes{1, 0xFF, 0xFF, 0xFF, 0x7F, 3}, FailureCode::InvalidHeader,
       failure::kInvalidInnerHeader},
      {"no end field", fields({{1, le32(3)}, {2, key}}), FailureCode::InvalidHeader, failure::kInvalidInnerHeader},
  };
  // Each case gets a fresh source. In the "length beyond the data" case, id 1 claims 0x7FFFFFFF
  // (2147483647) bytes while only one byte follows, and read must report that as
  // kInvalidInnerHeader.
  for (const Case& c : cases) {
    WrapperNSData source(c.bytes);
    try {
      Kdbx4InnerHeader::read(source);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const KdbFailure& f) {
      EXPECT_EQ(f.code(), c.code) << c.what;
      EXPECT_EQ(f.reason(), c.reason) << c.what;
    }
  }
}

}  // namespace
}  // namespace corvane

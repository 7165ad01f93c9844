// The KDBX container: header fields, the hashed blocks, decompression, and
// damaged files that must end in a named failure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Kdb4TestSupport.h"
#include "KdbxBuilder.h"
#include "core/KdbFailures.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/stream/GZipInputData.h"
#include "core/stream/HashedInputData.h"
#include "core/stream/WrapperNSData.h"
#include "platform/Digest.h"

namespace corvane::test {
namespace {

using Bytes = KdbxBuilder::Bytes;

// Result of one open attempt. tryOpen sets opened only after openBytes returns, and sets name and
// reason only from a caught KdbFailure. An empty name therefore means no named failure was caught,
// which the truncation and flipping tests rely on.
struct Outcome {
  bool opened = false;
  std::string name, reason;
  std::string title;  // of the root's first entry, when opened
};

// Only KdbFailure is caught; any other exception leaves this function and fails the calling test.
// The password is always the builder's, so a case can only fail through the bytes it changes.
Outcome tryOpen(Bytes file) {
  Outcome o;
  try {
    Opened opened = openBytes(std::move(file), KdbxBuilder::kPassword);
    o.opened = true;
    const auto& entries = opened.kdb4().root()->getEntries();
    // The title stays empty when the root has no entries or the first entry has no name. Cases
    // expected to open check it against "E", so they also prove the document was read through to
    // its first entry.
    if (!entries.empty()) o.title = entries.front()->getEntryName().value_or("");
  } catch (const KdbFailure& e) {
    o.name = failureName(e.code());
    o.reason = e.reason();
  }
  return o;
}

// A change to a default KdbxBuilder and the expected outcome. A null name means the file must open
// with the title "E"; otherwise both the failure name and the reason must match exactly.
struct HeaderCase {
  const char* what;
  std::function<void(KdbxBuilder&)> change;
  const char* name;  // nullptr: opens
  const char* reason;
};

// Each case runs against a fresh builder, so no change carries into the next case.
const HeaderCase kHeaderCases[] = {
    {"version 3.1", [](KdbxBuilder&) {}, nullptr, nullptr},
    {"version 2.0", [](KdbxBuilder& b) { b.version = 0x00020000; }, nullptr, nullptr},
    {"version 0", [](KdbxBuilder& b) { b.version = 0; }, nullptr, nullptr},
    {"version 5.0 refused before any field",
     [](KdbxBuilder& b) {
       // Version 5.0 is paired with field 11, which on its own fails as InvalidField (see "unknown
       // field 11"). Getting UnsupportedVersion instead shows the version is checked before any
       // field is read.
       b.version = 0x00050000;
       b.set(11, {});
     },
     "Unsupported", "UnsupportedVersion"},
    {"signature 66", [](KdbxBuilder& b) { b.signature2 = 0xB54BFB66; }, nullptr, nullptr},
    {"comment of any length",
     [](KdbxBuilder& b) { b.fields.insert(b.fields.begin(), {1, Bytes(1000, 0xEE)}); }, nullptr, nullptr},
    {"compression length 8 consumes 4 bytes",
     [](KdbxBuilder& b) {
       // The 4 bytes after the value are read as the next field: id 1 (comment), length 0, one spare byte.
       b.set(3, {1, 0, 0, 0, 1, 0, 0, 0});
       b.fields.insert(b.fields.begin() + 2, {1, {}});
       b.fields[1].second.resize(4);
       b.fields[1].second = {1, 0, 0, 0};
     },
     nullptr, nullptr},
    {"field given twice: the later wins", [](KdbxBuilder& b) { b.fields.insert(b.fields.begin(), {6, KdbxBuilder::le64(999999999)}); },
     nullptr, nullptr},
    {"uncompressed", [](KdbxBuilder& b) {
       // The payload and the header's compression field must agree. The builder stops compressing,
       // and field 3 is set to 0 to say so.
       b.compression = KdbxBuilder::Compression::None;
       b.set(3, KdbxBuilder::le32(0));
     }, nullptr, nullptr},
    {"zlib wrapper", [](KdbxBuilder& b) { b.compression = KdbxBuilder::Compression::Zlib; }, nullptr, nullptr},
    {"small blocks", [](KdbxBuilder& b) { b.blockSize = 7; }, nullptr, nullptr},
    {"cipher field of 15 bytes", [](KdbxBuilder& b) { b.set(2, Bytes(15, 0x31)); }, "InvalidHeader", "InvalidCipherId"},
    {"other cipher", [](KdbxBuilder& b) { b.set(2, Bytes(16, 0xAD)); }, "Unsupported", "UnsupportedCipher"},
    {"compression 2", [](KdbxBuilder& b) { b.set(3, KdbxBuilder::le32(2)); }, "InvalidHeader", "InvalidCompression"},
    {"master seed of 16 bytes", [](KdbxBuilder& b) { b.set(4, Bytes(16, 1)); }, "InvalidHeader", "InvalidMasterSeed"},
    {"master seed absent", [](KdbxBuilder& b) { b.remove(4); }, "InvalidHeader", "InvalidMasterSeed"},
    {"transform seed of 31 bytes", [](KdbxBuilder& b) { b.set(5, Bytes(31, 2)); }, "InvalidHeader", "InvalidTransformSeed"},
    {"transform seed absent", [](KdbxBuilder& b) { b.remove(5); }, "InvalidHeader", "InvalidTransformSeed"},
    {"IV of 12 bytes", [](KdbxBuilder& b) { b.set(7, Bytes(12, 3)); }, "InvalidHeader", "InvalidEncryptionIV"},
    {"IV absent", [](KdbxBuilder& b) { b.remove(7); }, "InvalidHeader", "InvalidEncryptionIV"},
    {"inner stream 3", [](KdbxBuilder& b) { b.set(10, KdbxBuilder::le32(3)); }, "InvalidHeader", "InvalidCSRAlgorithm"},
    {"inner stream 0", [](KdbxBuilder& b) { b.set(10, KdbxBuilder::le32(0)); }, "Unsupported", "UnsupportedRandomStreamID"},
    {"inner stream absent", [](KdbxBuilder& b) { b.remove(10); }, "Unsupported", "UnsupportedRandomStreamID"},
    {"ARC4 with an empty key",
     [](KdbxBuilder& b) {
       b.set(10, KdbxBuilder::le32(1));
       b.set(8, {});
     },
     "InvalidHeader", "InvalidProtectedStreamKey"},
    {"unknown field 11", [](KdbxBuilder& b) { b.set(11, {}); }, "InvalidHeader", "InvalidField"},
    {"start bytes absent", [](KdbxBuilder& b) { b.remove(9); }, "DecryptError", "DecryptError"},
    {"start bytes differ", [](KdbxBuilder& b) { b.set(9, Bytes(32, 9)); }, "DecryptError", "DecryptError"},
    {"first block numbered 1", [](KdbxBuilder& b) { b.firstBlockIndex = 1; }, "InvalidData", "InvalidBlockIndex"},
    {"terminator with a hash, after gzip data", [](KdbxBuilder& b) { b.terminatorHashNonZero = true; }, "InvalidData",
     "InvalidBlockHash"},
    {"block claims 4 GiB", [](KdbxBuilder& b) { b.claimedFirstBlockSize = 0xFFFFFFF0u; }, "InvalidData", "InvalidBlock"},
    {"gzip without its end", [](KdbxBuilder& b) { b.compression = KdbxBuilder::Compression::GzipWithoutEnd; }, "InvalidData",
     "UnzipError"},
    {"no data block", [](KdbxBuilder& b) {
       // No compression and an empty XML give a payload with no data block. The failure then comes
       // from the XML parser, not from the block layer.
       b.compression = KdbxBuilder::Compression::None;
       b.set(3, KdbxBuilder::le32(0));
       b.xml.clear();
     }, "ParseError", "Failed to parse database"},
    {"no Root group", [](KdbxBuilder& b) { b.xml = "<KeePassFile><Root></Root></KeePassFile>"; }, "ParseError",
     "Failed to parse database"},
};

// The case description is streamed into every expectation, so a failure names its case. An
// unexpected refusal also prints the failure name and reason it got.
TEST(Kdb4Reader, HeaderFieldsAndContainerLayers) {
  for (const auto& c : kHeaderCases) {
    KdbxBuilder b;
    c.change(b);
    Outcome o = tryOpen(b.build());
    if (c.name == nullptr) {
      EXPECT_TRUE(o.opened) << c.what << ": " << o.name << "/" << o.reason;
      EXPECT_EQ(o.title, "E") << c.what;
    } else {
      EXPECT_FALSE(o.opened) << c.what;
      EXPECT_EQ(o.name, c.name) << c.what;
      EXPECT_EQ(o.reason, c.reason) << c.what;
    }
  }
}

// The builder derives its key with 3 rounds and writes field 6 as 3. A field 6 of 999999999 is
// inserted before it, and loadedRounds of 3 shows the later value is the one kept.
TEST(Kdb4Reader, TheLaterRoundCountWinsAndIsKeptForTheSave) {
  KdbxBuilder b;
  b.rounds = 3;
  b.set(6, KdbxBuilder::le64(3));
  b.fields.insert(b.fields.begin(), {6, KdbxBuilder::le64(999999999)});
  Opened opened = openBytes(b.build(), KdbxBuilder::kPassword);
  EXPECT_EQ(opened.kdb4().loadedRounds(), 3u);
}

// A source that hands out the blocks of a hashed stream from memory.
Bytes hashedStream(const std::vector<Bytes>& blocks) {
  // Each block is laid out as a le32 index counting from 0, the SHA-256 of the data, a le32 size,
  // then the data. Blocks of 60 and 70 bytes give 40+60+40+70 bytes before the terminator.
  Bytes out;
  uint32_t index = 0;
  for (const auto& block : blocks) {
    auto append = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    append(KdbxBuilder::le32(index++));
    auto hash = platform::Digest::sha256(block);
    append(Bytes(hash.begin(), hash.end()));
    append(KdbxBuilder::le32(static_cast<uint32_t>(block.size())));
    append(block);
  }
  // The terminator carries the next index, then 36 zero bytes: a 32-byte all-zero hash and a size
  // of 0. With two blocks its index is 2.
  Bytes end = KdbxBuilder::le32(index);
  end.resize(end.size() + 36, 0);
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// The first 100-byte read crosses from the 60 'a' bytes into the 'b' block, so byte 59 is 'a' and
// byte 60 is 'b'. The second read gets the remaining 30 of 130, and the third stops at the
// terminator with 0. After the end, asking for the remaining length or moving the offset throws.
TEST(HashedInputData, ReadsAcrossBlocksAndReturnsNothingAfterTheEnd) {
  Bytes a(60, 'a'), b(70, 'b');
  WrapperNSData source(hashedStream({a, b}));
  HashedInputData hashed(source);
  Bytes got(100);
  EXPECT_EQ(hashed.readBytes(got.data(), 100), 100u);
  EXPECT_EQ(got[59], 'a');
  EXPECT_EQ(got[60], 'b');
  EXPECT_EQ(hashed.readBytes(got.data(), 100), 30u);
  EXPECT_EQ(hashed.readBytes(got.data(), 100), 0u);
  EXPECT_THROW(hashed.lengthOfRemainingReadbleBytes(), KdbFailure);
  EXPECT_THROW(hashed.moveReadOffset(1), KdbFailure);
}

TEST(HashedInputData, AStoredHashCutShortIsNamed) {
  // This stream holds only a block index and 20 of the 32 hash bytes. The first read must name the
  // short hash, InvalidBlockHashSize, rather than return data.
  Bytes stream = KdbxBuilder::le32(0);
  stream.resize(stream.size() + 20, 0);
  WrapperNSData source(stream);
  HashedInputData hashed(source);
  uint8_t byte;
  try {
    hashed.readBytes(&byte, 1);
    FAIL();
  } catch (const KdbFailure& e) {
    EXPECT_EQ(e.code(), FailureCode::InvalidData);
    EXPECT_EQ(e.reason(), "InvalidBlockHashSize");
  }
}

TEST(GZipInputData, InflatesAndEndsCleanly) {
  KdbxBuilder b;
  // 100000 'x' characters inflate to more than one output piece. The single 200000-byte read still
  // returns exactly 100000, and the next read returns 0.
  b.xml = std::string(100000, 'x');  // more than one output piece
  WrapperNSData source(b.document());
  GZipInputData gzip(source);
  std::string out(200000, '\0');
  EXPECT_EQ(gzip.readBytes(out.data(), 200000), 100000u);
  EXPECT_EQ(out.substr(0, 100000), b.xml);
  EXPECT_EQ(gzip.readBytes(out.data(), 10), 0u);
}

// Truncating a valid file at every length and damaging each region of it:
// every outcome is a named failure (or, for harmless header changes, a good
// open), never a crash, hang or out-of-bounds read (the sanitizer build
// checks the last).
TEST(Kdb4Reader, TruncatedAtEveryLengthEndsInANamedFailure) {
  KdbxBuilder b;
  Bytes file = b.build();
  // Every prefix is tried, from 0 bytes up to one byte short of the whole file. Each must fail
  // with a non-empty failure name; the full length is not opened here.
  for (size_t length = 0; length < file.size(); ++length) {
    Outcome o = tryOpen(Bytes(file.begin(), file.begin() + static_cast<long>(length)));
    EXPECT_FALSE(o.opened) << "length " << length;
    EXPECT_FALSE(o.name.empty()) << "length " << length;
  }
}

TEST(Kdb4Reader, AFlippedHeaderByteEndsInANamedFailureOrAGoodOpen) {
  KdbxBuilder b;
  Bytes file = b.build();
  size_t headerSize = b.header().size();
  // Bytes 1-7 of the round count would ask for up to 2^64 rounds: a long
  // wait, not a fault. Byte 0 of it is flipped like every other byte.
  size_t roundsAt = 12 + (3 + 16) + (3 + 4) + (3 + 32) + (3 + 32) + 3;
  for (size_t at = 8; at < headerSize; ++at) {
    // With roundsAt at 111, offsets 112 to 118 are skipped. Offset 111 is flipped like the rest.
    if (at > roundsAt && at < roundsAt + 8) continue;
    Bytes damaged = file;
    damaged[at] ^= 0x5A;
    Outcome o = tryOpen(damaged);
    EXPECT_TRUE(o.opened || !o.name.empty()) << "offset " << at;
  }
}

TEST(Kdb4Reader, EachDamagedPayloadRegionHasItsNamedFailure) {
  KdbxBuilder probe;
  const size_t docSize = probe.document().size();
  struct Region {
    const char* what;
    size_t offset;  // in the plain payload
    std::vector<std::string> reasons;
  };
  // Plain payload: 32 start bytes, block 0 (index 4, hash 32, size 4, data), terminator.
  const Region regions[] = {
      {"start bytes", 0, {"DecryptError"}},
      {"block index", 32, {"InvalidBlockIndex"}},
      {"block hash", 32 + 4 + 5, {"InvalidBlockHash"}},
      {"block size", 32 + 36 + 1, {"InvalidBlock"}},
      {"block data", 32 + 40 + docSize / 2, {"InvalidBlockHash"}},
      {"terminator hash", 32 + 40 + docSize + 4 + 3, {"InvalidBlockHash"}},
  };
  for (const auto& r : regions) {
    KdbxBuilder b;
    size_t offset = r.offset;
    // The hook changes the plain payload before the builder encrypts it. A single-bit flip at the
    // region's offset isolates one layer of the container.
    b.damagePlain = [offset](Bytes& plain, const Bytes&) { plain[offset] ^= 0x01; };
    Outcome o = tryOpen(b.build());
    EXPECT_FALSE(o.opened) << r.what;
    EXPECT_NE(std::find(r.reasons.begin(), r.reasons.end(), o.reason), r.reasons.end()) << r.what << ": " << o.reason;
  }
  // Gzip data changed and the block hash made to match: the inflater (or the
  // XML parser, if the damage still inflates) names it.
  for (size_t at = 0; at < docSize; at += 3) {
    KdbxBuilder b;
    // The damaged document is copied over block 0's data at offset 72, and its new SHA-256 over
    // the block hash at 36. The block layer then passes, and only inflation or the XML parser can
    // refuse it.
    b.damagePlain = [at](Bytes& plain, const Bytes& doc) {
      Bytes damaged = doc;
      damaged[at] ^= 0x10;
      std::copy(damaged.begin(), damaged.end(), plain.begin() + 72);
      auto hash = platform::Digest::sha256(damaged);
      std::copy(hash.begin(), hash.end(), plain.begin() + 36);
    };
    Outcome o = tryOpen(b.build());
    if (o.opened) continue;  // a change inside the gzip header's optional fields
    EXPECT_TRUE(o.reason == "UnzipError" || o.reason == "Failed to parse database") << "gzip byte " << at << ": "
                                                                                     << o.name << "/" << o.reason;
  }
}

}  // namespace
}  // namespace corvane::test

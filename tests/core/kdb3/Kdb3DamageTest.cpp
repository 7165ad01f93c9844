// Damaged KDB 1.x files end in a named failure: never a crash, a hang or a
// read outside the data (the sanitizer build checks the last).
#include <gtest/gtest.h>

#include <set>

#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/kdb3/Kdb3Header.h"
#include "core/kdb3/Kdb3Writer.h"
#include "core/stream/AesOutputStream.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/WrapperNSData.h"
#include "platform/Digest.h"
#include <cstring>
#include "support/TestFiles.h"

namespace corvane {
namespace {

const std::set<FailureCode> kCodes = {FailureCode::Unsupported, FailureCode::DecryptError, FailureCode::ParseError,
                                      FailureCode::InvalidData};

// Opens bytes as a database; returns the failure's code, or nullopt when it opened.
std::optional<FailureCode> openFailure(std::vector<uint8_t> bytes, const char* password) {
  WrapperNSData data(std::move(bytes));
  try {
    auto reader = KdbReaderFactory::newKdbReader(data);
    reader->load(data, platform::SecretText(password), std::nullopt);
    return std::nullopt;
  } catch (const KdbFailure& e) {
    return e.code();
  }
}

std::string nameOf(std::optional<FailureCode> code) { return code ? failureName(*code) : "opened"; }

// A small database with every kind of field, written with few rounds.
std::vector<uint8_t> smallDatabase(const test::TempDir& dir) {
  auto tree = Kdb3Tree::newTree();
  auto* group = tree->root();
  auto child = std::make_unique<Kdb3Group>();
  child->setGroupName(std::string("Child"));
  auto entry = Kdb3Entry::initWithNewUUID();
  entry->setEntryName(std::string("Entry"));
  entry->setPassword(platform::SecretText("secret"));
  entry->setComments(std::string("notes"));
  child->addEntry(std::move(entry));
  group->getSubGroups()[0]->addSubGroup(std::move(child));
  std::string path = dir.file("small.kdb");
  Kdb3Writer().persist(*tree, path, CompositeKey::make(KdbFormat::Kdb1, platform::SecretText("pw"), std::nullopt));
  return test::readFile(path);
}

TEST(Kdb3Damage, TruncatedAtEveryLength) {
  test::TempDir dir;
  auto good = smallDatabase(dir);
  ASSERT_EQ(openFailure(good, "pw"), std::nullopt);
  for (size_t n = 0; n < good.size(); ++n) {
    auto code = openFailure(std::vector<uint8_t>(good.begin(), good.begin() + n), "pw");
    EXPECT_TRUE(code && kCodes.count(*code)) << "length " << n << ": " << nameOf(code);
  }
}

TEST(Kdb3Damage, FlippedBytesInTheHeaderAndBody) {
  test::TempDir dir;
  auto good = smallDatabase(dir);
  for (size_t i = 0; i < good.size(); ++i) {
    // Every header byte, and a sample of the body.
    if (i >= Kdb3Header::kSize && i % 7 != 0) continue;
    // The two high bytes of the round count would only make the test slow.
    if (i == Kdb3Header::kTransformRoundsOffset + 2 || i == Kdb3Header::kTransformRoundsOffset + 3) continue;
    for (uint8_t mask : {0x01, 0x80}) {
      auto bad = good;
      bad[i] ^= mask;
      auto code = openFailure(bad, "pw");
      // Flags bits other than AES and the low version byte are not examined,
      // and the header's rounds change the key: all must end in a name.
      if (!code) {
        // Flags (all but the AES bit) and the version's low byte.
        bool unexamined = (i >= Kdb3Header::kFlagsOffset && i < Kdb3Header::kFlagsOffset + 4) ||
                          i == Kdb3Header::kVersionOffset;
        EXPECT_TRUE(unexamined) << "byte " << i << " mask " << int(mask) << " opened";
      } else {
        EXPECT_TRUE(kCodes.count(*code)) << "byte " << i << ": " << nameOf(code);
      }
    }
  }
}

// Records crafted inside a valid encryption: hostile sizes and counts.
TEST(Kdb3Damage, HostileRecordsInsideAValidEncryption) {
  struct Case {
    const char* what;
    std::vector<uint8_t> body;
    uint32_t groups, entries;
    FailureCode expected;
  };
  auto field = [](uint16_t type, uint32_t size, std::vector<uint8_t> data) {
    std::vector<uint8_t> f = {uint8_t(type), uint8_t(type >> 8), uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                              uint8_t(size >> 24)};
    f.insert(f.end(), data.begin(), data.end());
    return f;
  };
  auto concat = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  std::vector<uint8_t> level0 = field(8, 2, {0, 0});
  std::vector<uint8_t> end = field(0xFFFF, 0, {});
  std::vector<Case> cases = {
      {"no groups", {}, 0, 0, FailureCode::InvalidData},
      {"name of 4 GiB", concat({field(2, 0xFFFFFFF0u, {'a', 0})}), 1, 0, FailureCode::ParseError},
      {"more groups than records", concat({field(1, 4, {1, 0, 0, 0}), level0, end}), 1000000, 0, FailureCode::ParseError},
      {"group without level", concat({field(1, 4, {1, 0, 0, 0}), end}), 1, 0, FailureCode::InvalidData},
      {"unknown group field", concat({field(10, 0, {}), end}), 1, 0, FailureCode::ParseError},
      {"unknown entry field", concat({field(1, 4, {1, 0, 0, 0}), level0, end, field(15, 0, {}), end}), 1, 1, FailureCode::ParseError},
      // The fuzz corpus replays this one under a 2 GiB allocation limit.
      {"password of 4 GiB", concat({field(1, 4, {1, 0, 0, 0}), level0, end, field(7, 0xF5FFFFFDu, {'p', 'w', 0})}), 1,
       1, FailureCode::ParseError},
      {"attachment of 4 GiB", concat({field(1, 4, {1, 0, 0, 0}), level0, end, field(14, 0xFFFFFFFFu, {1, 2, 3})}), 1,
       1, FailureCode::ParseError},
  };
  for (const auto& c : cases) {
    // A real file around the crafted body: header from a writer, body re-encrypted.
    test::TempDir dir;
    auto good = smallDatabase(dir);
    // Build the header fields ourselves through a fresh save, then splice: we
    // need the key, so re-derive it exactly as the reader will.
    Kdb3Header header = Kdb3Header::decode(std::span<const uint8_t, Kdb3Header::kSize>(good.data(), Kdb3Header::kSize));
    KdbPassword password;
    password.set_masterSeed(platform::SecretBytes(header.masterSeed));
    password.set_transformSeed(platform::SecretBytes(header.transformSeed));
    password.set_rounds(header.transformRounds);
    platform::SecretBytes key = password.createFinalKey32ForPassword(platform::SecretText("pw"), 12, 3, std::nullopt);
    header.groupCount = c.groups;
    header.entryCount = c.entries;
    auto headerBytes = header.encode();
    std::vector<uint8_t> file(headerBytes.begin(), headerBytes.end());
    auto sink = std::make_unique<DataOutputStream>();
    DataOutputStream* out = sink.get();
    out->write(file);
    AesOutputStream enc(std::move(sink), key.data(), header.encryptionIV.data());
    enc.write(c.body);
    enc.close();
    file = out->data();
    auto hash = platform::Digest::sha256(c.body);
    std::memcpy(file.data() + Kdb3Header::kContentHashOffset, hash.data(), 32);
    EXPECT_EQ(openFailure(file, "pw"), c.expected) << c.what << ": " << nameOf(openFailure(file, "pw"));
  }
}

}  // namespace
}  // namespace corvane

// The KDBX writer: header layout, fresh random values per save, the output
// chain, what the document keeps, and the obvious faults it mends.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "Kdb4TestSupport.h"
#include "KdbxBuilder.h"
#include "core/KdbFailures.h"
#include "core/Utils.h"
#include "core/kdb4/Kdb4Reader.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/stream/DataOutputStream.h"
#include "core/stream/HashedOutputStream.h"

namespace corvane::test {
namespace {

using Bytes = KdbxBuilder::Bytes;

struct HeaderField {
  uint8_t id;
  Bytes data;
};

// Reads the version from bytes 8-11, little-endian, after the two 4-byte signatures. From offset
// 12 it reads fields, each an id byte, a 2-byte little-endian length and the data. The end field
// (id 0) is included and stops the walk. The file is assumed well-formed.
std::vector<HeaderField> headerFields(const Bytes& file, uint32_t& version) {
  version = uint32_t{file[8]} | uint32_t{file[9]} << 8 | uint32_t{file[10]} << 16 | uint32_t{file[11]} << 24;
  std::vector<HeaderField> fields;
  size_t at = 12;
  for (;;) {
    uint8_t id = file[at];
    uint16_t n = static_cast<uint16_t>(file[at + 1] | file[at + 2] << 8);
    fields.push_back({id, Bytes(file.begin() + static_cast<long>(at + 3), file.begin() + static_cast<long>(at + 3 + n))});
    at += 3 + n;
    if (id == 0) return fields;
  }
}

uint64_t le(const Bytes& b) {
  uint64_t v = 0;
  // Reads from the last byte down, so {0x70, 0x17} becomes 0x1770, which is 6000.
  for (size_t i = b.size(); i-- > 0;) v = v << 8 | b[i];
  return v;
}

// Protected values are written here in plain text. The HeaderHash holds a value that is not a real
// hash.
std::string xmlWithSecrets() {
  return "<KeePassFile><Meta><HeaderHash>AAAA</HeaderHash><Generator>test</Generator></Meta><Root><Group>"
         "<UUID>cm9vdA==</UUID><Name>Root</Name><IconID>1</IconID>"
         "<Entry><UUID>ZW50cnk=</UUID><IconID>2</IconID><Times><LastModificationTime>2020-01-01T00:00:00Z"
         "</LastModificationTime></Times><String><Key>Title</Key><Value>T</Value></String>"
         "<String><Key>Password</Key><Value Protected=\"True\">current</Value></String>"
         "<String><Key>Secret</Key><Value Protected=\"True\">custom secret</Value></String>"
         "<History><Entry><String><Key>Password</Key><Value Protected=\"True\">older</Value></String></Entry></History>"
         "</Entry>"
         "<Entry><UUID>YmFyZQ==</UUID><String><Key>Title</Key><Value>bare</Value></String><AutoType></AutoType></Entry>"
         "</Group></Root></KeePassFile>";
}

// A tree whose protected values are in plain text, as after a load.
Bytes serialize(Kdb4Tree& tree, const char* password) {
  // The key is made for KDBX 3, which is why the writer produces a version 3 header.
  return Kdb4Writer().serialize(tree, CompositeKey::make(KdbFormat::Kdbx3, platform::SecretText(password), std::nullopt));
}

std::unique_ptr<Kdb4Tree> treeOf(const std::string& xml) {
  KdbxBuilder b;
  b.xml = xml;
  // Plain values marked protected in the source XML are enciphered by nobody:
  // build the file from a tree parsed without protection, then mark them.
  Opened o = openBytes(b.build(), KdbxBuilder::kPassword);
  // The tree is taken out of the reader so that it outlives the Opened value.
  return std::unique_ptr<Kdb4Tree>(static_cast<Kdb4Tree*>(o.reader->releaseTree().release()));
}

std::string plainXml(const std::string& xml) {
  std::string out = xml;
  // Removes every occurrence of the 17-character attribute ` Protected="True"`.
  for (size_t at; (at = out.find(" Protected=\"True\"")) != std::string::npos;) out.erase(at, 17);
  return out;
}

// A tree with protected values: load the unprotected document, then mark
// the fields protected in memory (protection is a flag only).
std::unique_ptr<Kdb4Tree> protectedTree() {
  auto tree = treeOf(plainXml(xmlWithSecrets()));
  std::function<void(Kdb4Entry&)> mark = [&](Kdb4Entry& e) {
    // Every string is reassigned: Password and Secret become protected and all others unprotected.
    // The function recurses into each history entry.
    for (auto& field : e.strings()) field.isProtected = field.key == "Password" || field.key == "Secret";
    for (const auto& h : e.history()) mark(*h);
  };
  for (const auto& e : tree->root()->getEntries()) mark(static_cast<Kdb4Entry&>(*e));
  return tree;
}


TEST(Kdb4Writer, HeaderHasTheFieldsInOrderWithTheWritersValues) {
  auto tree = protectedTree();
  Bytes file = serialize(*tree, "pw");
  // The two signatures in little-endian; the second matches the builder's signature2.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0x03, 0xD9, 0xA2, 0x9A, 0x67, 0xFB, 0x4B, 0xB5}));
  uint32_t version = 0;
  auto fields = headerFields(file, version);
  EXPECT_EQ(version, 0x00030000u);
  std::vector<uint8_t> order;
  for (auto& f : fields) order.push_back(f.id);
  // KDBX 3 header ids 2 to 10 in ascending order, then the end field 0.
  EXPECT_EQ(order, (std::vector<uint8_t>{2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
  // Compression flag 1 (Gzip), then 6000 transform rounds, a 16-byte IV, inner stream id 2
  // (Salsa20), and the end field's data 0D 0A 0D 0A.
  EXPECT_EQ(fields[1].data, KdbxBuilder::le32(1));
  EXPECT_EQ(le(fields[4].data), 6000u);
  EXPECT_EQ(fields[5].data.size(), 16u);
  EXPECT_EQ(fields[8].data, KdbxBuilder::le32(2));
  EXPECT_EQ(fields[9].data, (Bytes{0x0D, 0x0A, 0x0D, 0x0A}));
}

TEST(Kdb4Writer, EverySaveDrawsNewValuesAndKeepsTheDocumentPlain) {
  auto tree = protectedTree();
  std::string before = documentXml(*tree);
  Kdb4Writer writer;
  CompositeKey key = CompositeKey::make(KdbFormat::Kdbx3, platform::SecretText("pw"), std::nullopt);
  Bytes first = writer.serialize(*tree, key);
  Bytes second = writer.serialize(*tree, key);
  uint32_t version;
  auto a = headerFields(first, version), b = headerFields(second, version);
  // The master seed, transform seed, IV, protected stream key and stream start bytes are drawn
  // anew on each save. The cipher, compression, rounds and stream id stay the same.
  for (size_t i : {2u, 3u, 5u, 6u, 7u}) EXPECT_NE(a[i].data, b[i].data) << "field " << int(a[i].id);

  for (const Bytes* file : {&first, &second}) {
    Opened o = openBytes(*file, "pw");
    json view = snapshot(o.kdb4());
    auto& e = view["entries"][0];
    EXPECT_EQ(e["password"], "current");
    // Secret is the third string, after Title and Password, and it is still protected after
    // reopening.
    EXPECT_EQ(e["strings"][2], (json{{"key", "Secret"}, {"value", "custom secret"}, {"protected", true}}));
    EXPECT_EQ(e["history"][0]["strings"][0]["value"], "older");
  }
  // Saving changes nothing in memory: the same document comes out again, the values are as they were.
  EXPECT_EQ(documentXml(*tree), before);
  EXPECT_EQ(tree->root()->getEntries().at(0)->getPassword().view(), "current");
  // The stale HeaderHash stays in the in-memory document, since a save writes its own hash into
  // the file only.
  EXPECT_NE(before.find("<HeaderHash>AAAA</HeaderHash>"), std::string::npos) << "only a save's own header hash replaces it";
}

TEST(Kdb4Writer, EditsReachTheFileAndMissingStandardStringsAreAdded) {
  auto tree = protectedTree();
  const auto& entries = tree->root()->getEntries();
  auto& full = static_cast<Kdb4Entry&>(*entries.at(0));
  auto& bare = static_cast<Kdb4Entry&>(*entries.at(1));
  full.setPassword(platform::SecretText("changed"));
  full.setLastMod(platform::Date(1710603045));
  bare.setPassword(platform::SecretText("new secret"));
  bare.setURL("https://example.org");
  // An empty user name is not added as a missing standard string.
  bare.setUserName("");  // empty: nothing to add
  tree->root()->setGroupName("Renamed");

  Opened o = openBytes(serialize(*tree, "pw"), "pw");
  json view = snapshot(o.kdb4());
  EXPECT_EQ(view["name"], "Renamed");
  EXPECT_EQ(view["entries"][0]["password"], "changed");
  EXPECT_EQ(view["entries"][0]["times"]["last_modification"], "2024-03-16T15:30:45Z");
  EXPECT_EQ(view["entries"][1]["password"], "new secret");
  EXPECT_EQ(view["entries"][1]["url"], "https://example.org");
  EXPECT_EQ(view["entries"][1]["username"], nullptr);
  // Added after the last String, before AutoType; the password protected as desktop programs write it.
  EXPECT_EQ(view["entries"][1]["strings"],
            (json::array({{{"key", "Title"}, {"value", "bare"}, {"protected", false}},
                          {{"key", "Password"}, {"value", "new secret"}, {"protected", true}},
                          {{"key", "URL"}, {"value", "https://example.org"}, {"protected", false}}})));
  std::string xml = documentXml(o.kdb4());
  // The added URL string sits before AutoType in the written document.
  EXPECT_LT(xml.find("https://example.org"), xml.find("<AutoType>"));
}

TEST(Kdb4Writer, KeepsAHigherRoundCountAndNeverGoesBelowTheDefault) {
  for (uint64_t loaded : {0u, 1u, 6000u, 12345u}) {
    KdbxBuilder b;
    // The builder derives its key with b.rounds and the header states the same count, so the file
    // opens for every value, 0 included.
    b.rounds = loaded;
    b.set(6, KdbxBuilder::le64(loaded));
    Opened o = openBytes(b.build(), KdbxBuilder::kPassword);
    Bytes saved = o.reader->writer()->serialize(o.kdb4(), o.reader->compositeKey());
    uint32_t version;
    // The saved count is max(loaded, 6000): 0 and 1 are raised to 6000, while 12345 is kept.
    EXPECT_EQ(le(headerFields(saved, version)[4].data), std::max<uint64_t>(loaded, 6000)) << loaded;
  }
}

TEST(Kdb4Writer, AFailedWriteIsNamedAndLeavesTheOldFile) {
  auto dir = makeTempDir("writer");
  auto tree = protectedTree();
  Kdb4Writer writer;
  CompositeKey key = CompositeKey::make(KdbFormat::Kdbx3, platform::SecretText("pw"), std::nullopt);
  // A directory cannot be replaced by a file.
  std::filesystem::create_directory(dir / "db.kdbx");
  try {
    writer.persist(*tree, (dir / "db.kdbx").string(), key);
    FAIL() << "no failure";
  } catch (const KdbFailure& e) {
    EXPECT_EQ(e.code(), FailureCode::IOError);
    EXPECT_EQ(e.reason(), "Failed to write file");
  }
  // The failed save leaves the directory in place and the tree's values as they were.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "db.kdbx"));
  EXPECT_EQ(tree->root()->getEntries().at(0)->getPassword().view(), "current");

  // A new file gets permissions 0600.
  writer.persist(*tree, (dir / "new.kdbx").string(), key);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.kdbx").c_str(), &st), 0);
  // Only the permission bits are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::filesystem::remove_all(dir);
}

// Each block adds 40 bytes (4 index, 32 hash, 4 size), and a final empty block adds 40 more. Sizes
// 0, 1 MiB and 1 MiB + 1 give 40, 80 and 120 bytes of overhead. An exact 1 MiB payload therefore
// makes no extra empty data block.
TEST(HashedOutputStream, AFullBlockIsWrittenOnlyWhenMoreDataComes) {
  for (uint32_t size : {0u, 1048576u, 1048577u}) {
    auto data = std::make_unique<DataOutputStream>();
    DataOutputStream* sink = data.get();
    HashedOutputStream hashed(std::move(data), HashedOutputStream::kDefaultBlockSize);
    Bytes payload(size, 0xAB);
    hashed.write(payload.data(), size);
    hashed.close();
    // Rounds up to whole 1 MiB blocks.
    size_t blocks = size == 0 ? 0 : (size + 1048575) / 1048576;
    EXPECT_EQ(sink->data().size(), size + 40 * (blocks + 1)) << size;
  }
}

TEST(Kdb4Writer, NewFileHasTheDefaultGroupsAndOpensAgain) {
  auto dir = makeTempDir("newfile");
  auto path = dir / "new.kdbx";
  newKdbWriter(KdbFormat::Kdbx3)
      ->persist(*Kdb4Writer::newTree(), path.string(),
                CompositeKey::make(KdbFormat::Kdbx3, platform::SecretText("new password"), std::nullopt));
  Opened o = openDatabase(path, "new password", std::nullopt);
  json view = snapshot(o.kdb4());
  // The new root group is "General" with icon 48, and it has five subgroups with fixed names and
  // icons in this order.
  EXPECT_EQ(view["name"], "General");
  EXPECT_EQ(view["icon"], 48);
  std::vector<std::pair<std::string, int>> groups;
  for (auto& g : view["groups"]) groups.emplace_back(g["name"], g["icon"]);
  EXPECT_EQ(groups, (std::vector<std::pair<std::string, int>>{
                        {"Windows", 38}, {"Network", 3}, {"Internet", 1}, {"eMail", 19}, {"Homebanking", 37}}));
  // A new tree carries no Meta element at all.
  EXPECT_EQ(o.kdb4().meta(), nullptr);

  // The desktop readers take the new file as it is, without Meta.
  ASSERT_TRUE(haveKeepassxc() && havePykeepass()) << "scripts/packages/kdbx.txt installs the readers";
  EXPECT_TRUE(keepassxcView(path, "new password", std::nullopt).has_value());
  auto pkp = pykeepassView(path, "new password", std::nullopt);
  ASSERT_TRUE(pkp.has_value());
  // pykeepass sees the same five groups.
  EXPECT_EQ((*pkp)["groups"].size(), 5u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corvane::test

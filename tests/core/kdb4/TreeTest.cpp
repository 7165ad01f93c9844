// The KDBX tree model over its document: parsing order, protected values,
// the recycle bin, new groups and entries, time stamps.
#include <gtest/gtest.h>

#include <regex>

#include "Kdb4TestSupport.h"
#include "KdbxBuilder.h"
#include "platform/Base64.h"
#include "core/kdb4/Kdb4Date.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/kdb4/Salsa20RandomStream.h"

namespace corvane::test {
namespace {

using Bytes = KdbxBuilder::Bytes;

// Replaces the builder's default document and builds a complete file with every other builder
// default. The file is then opened with the builder's password, so each tree test goes through the
// full read path.
Opened openXml(const std::string& xml) {
  KdbxBuilder b;
  b.xml = xml;
  return openBytes(b.build(), KdbxBuilder::kPassword);
}

// The Meta content and the root group's content are supplied by the caller. The root's UUID and
// name are fixed.
std::string wrap(const std::string& rootGroupContent, const std::string& meta = "") {
  return "<KeePassFile><Meta>" + meta + "</Meta><Root><Group><UUID>cm9vdA==</UUID><Name>Root</Name>" +
         rootGroupContent + "</Group></Root></KeePassFile>";
}

// Lists entries first and subgroups after, each prefixed and followed by a space. A missing name
// prints as empty. A test can therefore see the order within each list but never an interleaving
// of the two.
std::string names(const Kdb4Group& g) {
  std::string out;
  for (auto& x : g.getEntries()) out += "e:" + x->getEntryName().value_or("") + " ";
  for (auto& x : g.getSubGroups()) out += "g:" + x->getGroupName().value_or("") + " ";
  return out;
}

// An entry with a Title only and no UUID.
std::string entry(const std::string& title) {
  return "<Entry><String><Key>Title</Key><Value>" + title + "</Value></String></Entry>";
}

TEST(Kdb4Parser, EntriesAndSubgroupsKeepDocumentOrderWhateverTheInterleaving) {
  Opened o = openXml(wrap(entry("e1") + "<Group><Name>g1</Name></Group>" + entry("e2") +
                          "<Group><Name>g2</Name></Group>" + entry("e3")));
  // Entries and groups are kept in two lists, each in document order. The interleaving e1 g1 e2 g2
  // e3 therefore yields e1 e2 e3, then g1 g2.
  EXPECT_EQ(names(*o.kdb4().root()), "e:e1 e:e2 e:e3 g:g1 g:g2 ");
  // A group that never had entries answers with an empty list.
  auto& g1 = static_cast<Kdb4Group&>(*o.kdb4().root()->getSubGroups().at(0));
  EXPECT_TRUE(g1.getEntries().empty());
  // A parsed subgroup points back at the group it was read under.
  EXPECT_EQ(g1.getParent(), o.kdb4().root());
}

TEST(Kdb4Parser, MirrorsTheStandardStringsIconAndTimes) {
  Opened o = openXml(wrap(
      "<Entry><IconID>12</IconID><Times><CreationTime>2024-01-02T03:04:05Z</CreationTime>"
      "<LastModificationTime>2024-01-02T05:04:05+02:00</LastModificationTime></Times>"
      "<String><Key>Title</Key><Value>first</Value></String><String><Key>UserName</Key><Value>u</Value></String>"
      "<String><Key>title</Key><Value>not a standard key</Value></String>"
      "<String><Key>Other</Key><Value>x</Value></String>"
      "<String><Key>Title</Key><Value>second</Value></String></Entry>"));
  auto& e = static_cast<Kdb4Entry&>(*o.kdb4().root()->getEntries().at(0));
  // Title appears twice and the later value is the one kept. The lowercase "title" is compared
  // case-sensitively, so it does not count as the standard key.
  EXPECT_EQ(e.getEntryName(), "second");
  EXPECT_EQ(e.getUserName(), "u");
  EXPECT_TRUE(e.getPassword().empty());
  EXPECT_EQ(e.getImage(), 12u);
  // 03:04:05Z and 05:04:05+02:00 are the same instant, so the parsed dates compare equal.
  EXPECT_EQ(e.getCreationDate(), e.getModificationDate());  // the same moment in two zones
  // An absent LastAccessTime stays unset instead of taking a default.
  EXPECT_EQ(e.times().lastAccess(), std::nullopt);
  auto others = e.getCustomAttributes();
  // Only the non-standard keys are custom attributes: the lowercase "title" and "Other", in
  // document order. Title and UserName are left out.
  ASSERT_EQ(others.size(), 2u);
  EXPECT_EQ(others[0].name, "title");
  EXPECT_EQ(others[1].name, "Other");
  EXPECT_EQ(others[1].value.revealText().view(), "x");
  EXPECT_FALSE(others[1].isProtected);
}

// Enciphers values in document order with the stream the builder's header names.
struct Encipherer {
  // The key equals the builder's default streamKey (32 × 4), so its header names this stream. One
  // stream serves every call, so each value continues the keystream where the last one stopped.
  Salsa20RandomStream stream{Bytes(32, 4)};
  std::string operator()(const std::string& plain) {
    Bytes bytes(plain.begin(), plain.end());
    stream.xor_(bytes);
    // Protected values are stored as the Base64 of the enciphered bytes.
    Bytes text = Base64::encode(bytes);
    return std::string(text.begin(), text.end());
  }
};

TEST(Kdb4Parser, ProtectedValuesUseTheKeyStreamInDocumentOrderAcrossHistoryAndMeta) {
  Encipherer enc;
  // Enciphered one statement at a time: the values must consume the stream in document order.
  std::string metaValue = enc("meta secret");
  std::string pwOne = enc("pw-one");
  std::string oldPw = enc("old-pw");
  std::string pin = enc("1234");
  std::string pwTwo = enc("pw-two");
  std::string meta = "<DatabaseName Protected=\"True\">" + metaValue + "</DatabaseName>";
  std::string first = "<Entry><String><Key>Password</Key><Value Protected=\"True\">" + pwOne +
                      "</Value></String><History><Entry><String><Key>Password</Key><Value Protected=\"True\">" +
                      oldPw + "</Value></String></Entry></History></Entry>";
  // An empty protected value consumes no keystream, so no enc call is made for it and the
  // following values stay aligned.
  std::string empty = "<Entry><String><Key>Password</Key><Value Protected=\"True\"></Value></String></Entry>";
  std::string second = "<Entry><String><Key>PIN</Key><Value Protected=\"True\">" + pin +
                       "</Value></String><String><Key>Password</Key><Value Protected=\"True\">" + pwTwo +
                       "</Value></String></Entry>";
  Opened o = openXml(wrap(first + empty + second, meta));
  const auto& entries = o.kdb4().root()->getEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.at(0)->getPassword().view(), "pw-one");
  EXPECT_EQ(entries.at(1)->getPassword().view(), "");
  EXPECT_EQ(entries.at(2)->getPassword().view(), "pw-two");
  // PIN is the first custom attribute. It stays marked protected after being deciphered.
  auto pinField = entries.at(2)->getCustomAttributes().at(0);
  EXPECT_EQ(pinField.value.revealText().view(), "1234");
  EXPECT_TRUE(pinField.isProtected);
  // Meta values are deciphered with the same stream, ahead of all entries.
  EXPECT_EQ(o.kdb4().getMetaInfo("DatabaseName"), "meta secret");
}

TEST(Kdb4Parser, AProtectedValueThatIsNotUtf8BecomesEmpty) {
  Salsa20RandomStream stream{Bytes(32, 4)};
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte, and 0xFF is never
  // valid in UTF-8.
  Bytes bad = {0xC3, 0x28, 0xFF};
  stream.xor_(bad);
  Bytes text = Base64::encode(bad);
  Opened o = openXml(wrap("<Entry><String><Key>Password</Key><Value Protected=\"True\">" +
                          std::string(text.begin(), text.end()) + "</Value></String></Entry>"));
  // The bad value turns into an empty password; the file still opens.
  EXPECT_EQ(o.kdb4().root()->getEntries().at(0)->getPassword().view(), "");
}

TEST(Kdb4Tree, TheRecycleBinIsTheGroupTheMetadataNames) {
  std::string groups = "<Group><UUID>YmluYmluYmluYmluYmluYg==</UUID><Name>Bin</Name></Group>"
                       "<Group><UUID>b3RoZXJvdGhlcm90aGVyMQ==</UUID><Name>Other</Name></Group>";
  // The bin is found by matching the group UUID that Meta's RecycleBinUUID names.
  Opened named = openXml(wrap(groups, "<RecycleBinUUID>YmluYmluYmluYmluYmluYg==</RecycleBinUUID>"));
  const auto& subs = named.kdb4().root()->getSubGroups();
  EXPECT_TRUE(named.kdb4().isRecycleBin(subs.at(0).get()));
  EXPECT_FALSE(named.kdb4().isRecycleBin(subs.at(1).get()));
  // Only the named group counts; the root never does.
  EXPECT_FALSE(named.kdb4().isRecycleBin(named.kdb4().root()));

  // wrap replaces the builder's whole document, including its default RecycleBinUUID, so here no
  // group is the bin.
  Opened none = openXml(wrap(groups));
  EXPECT_FALSE(none.kdb4().isRecycleBin(none.kdb4().root()->getSubGroups().at(0).get()));
}

TEST(Kdb4Tree, CreateEntryMakesTheDefaultElementStampedNow) {
  // newTree returns the base type, so its pointer is released into a Kdb4Tree owner.
  std::unique_ptr<Kdb4Tree> tree(static_cast<Kdb4Tree*>(Kdb4Writer::newTree().release()));
  auto& root = static_cast<Kdb4Group&>(*tree->getRoot());
  auto entry = tree->createEntry(root);
  // The raw pointer is taken before the move, which empties the unique_ptr.
  auto* raw = static_cast<Kdb4Entry*>(entry.get());
  root.addEntry(std::move(entry));
  std::string document = documentXml(*tree);
  auto start = document.find("<Entry>");
  ASSERT_NE(start, std::string::npos);
  // Exactly one entry must be written, the new one.
  ASSERT_EQ(document.find("<Entry>", start + 1), std::string::npos) << "one entry, under the group";
  // Cuts from "<Entry>" through the end of "</Entry>", whose eight characters account for the + 8.
  std::string xml = document.substr(start, document.find("</Entry>") + 8 - start);
  // The UUID is 22 Base64 characters plus "==", which is 16 bytes. The backreference forces all
  // five time stamps to the same second. The strings are in alphabetical order, with only Password
  // protected, followed by one default auto-type association and an empty History.
  std::regex shape(
      "<Entry><UUID>[A-Za-z0-9+/]{22}==</UUID><IconID>0</IconID><ForegroundColor></ForegroundColor>"
      "<BackgroundColor></BackgroundColor><OverrideURL></OverrideURL><Tags></Tags><Times>"
      "<LastModificationTime>(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ)</LastModificationTime>"
      "<CreationTime>\\1</CreationTime><LastAccessTime>\\1</LastAccessTime><ExpiryTime>\\1</ExpiryTime>"
      "<Expires>False</Expires><UsageCount>0</UsageCount><LocationChanged>\\1</LocationChanged></Times>"
      "<String><Key>Notes</Key><Value></Value></String><String><Key>Password</Key><Value Protected=\"True\"></Value></String>"
      "<String><Key>Title</Key><Value></Value></String><String><Key>URL</Key><Value></Value></String>"
      "<String><Key>UserName</Key><Value></Value></String><AutoType><Association><Window>Target Window</Window>"
      "<KeystrokeSequence>\\{USERNAME\\}\\{TAB\\}\\{PASSWORD\\}\\{TAB\\}\\{ENTER\\}</KeystrokeSequence></Association>"
      "</AutoType><History></History></Entry>");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(xml, m, shape)) << xml;
  double now = platform::Date::now().timeIntervalSince1970();
  // The shared stamp must lie within 5 seconds of the clock.
  EXPECT_NEAR(Kdb4Date::parse(m[1].str())->timeIntervalSince1970(), now, 5);
  EXPECT_EQ(raw->getParent(), &root);
}

TEST(Kdb4Tree, DeletingRemovesTheEntryOrGroupFromTheSave) {
  // Entries a and b sit in the root, and group g holds entry "inner".
  Opened o = openXml(wrap(entry("a") + entry("b") + "<Group><Name>g</Name>" + entry("inner") + "</Group>"));
  Kdb4Group& root = *o.kdb4().root();
  root.deleteEntry(root.getEntries().at(0).get());
  root.deleteSubGroup(root.getSubGroups().at(0).get());
  // Only b remains. Deleting g took its entry "inner" with it.
  EXPECT_EQ(names(root), "e:b ");
  // The removed items are also gone from the serialized document, not just from the lists.
  std::string xml = documentXml(o.kdb4());
  EXPECT_EQ(xml.find("<Value>a</Value>"), std::string::npos);
  EXPECT_EQ(xml.find("inner"), std::string::npos);
  EXPECT_NE(xml.find("<Value>b</Value>"), std::string::npos);
}

TEST(Kdb4Date, ReadsTheIsoFormsAndWritesUtc) {
  struct Case {
    const char* text;
    double seconds;
  };
  // All five cases name the same instant except the last. The cases cover "Z", "+02:00", an offset
  // without a colon (08:00 plus 1:30 gives 09:30 UTC), a fraction that is kept as .25, and a
  // four-digit year far ahead.
  const Case utc[] = {
      {"2024-03-16T09:30:00Z", 1710581400},
      {"2024-03-16T11:30:00+02:00", 1710581400},
      {"2024-03-16T08:00:00-0130", 1710581400},
      {"2024-03-16T09:30:00.25+00:00", 1710581400.25},
      {"4001-01-01T00:00:00Z", 64092211200},
  };
  for (const auto& c : utc) {
    auto d = Kdb4Date::parse(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_DOUBLE_EQ(d->timeIntervalSince1970(), c.seconds) << c.text;
  }
  // Refused: empty, year only, month 13, a one-digit hour, an unknown zone letter and free text.
  for (const char* bad : {"", "2024", "2024-13-01", "2024-03-16T9:30:00Z", "2024-03-16T09:30:00Q", "yesterday"}) {
    EXPECT_FALSE(Kdb4Date::parse(bad)) << bad;
  }
  // Without a zone the device's time zone applies.
  platform::DateComponents local{2024, 3, 16, 9, 30, 0};
  EXPECT_EQ(Kdb4Date::parse("2024-03-16T09:30:00"), platform::dateFromLocalComponents(local));
  // Formatting truncates to whole seconds (.9 does not round up to :01) and always writes UTC with
  // Z.
  EXPECT_EQ(Kdb4Date::format(platform::Date(1710581400.9)), "2024-03-16T09:30:00Z");
}

TEST(Kdb4Entry, DateSettersKeepTheTimeOfDay) {
  auto tree = Kdb4Writer::newTree();
  auto created = tree->createEntry(*tree->getRoot());
  auto* entry = static_cast<Kdb4Entry*>(created.get());
  platform::Date afternoon(1710603045);  // 2024-03-16 15:30:45 UTC
  entry->setLastMod(afternoon);
  EXPECT_EQ(entry->getModificationDate(), afternoon);
  // The setter also writes the formatted UTC text into the entry's Times.
  EXPECT_EQ(entry->times().lastMod(), "2024-03-16T15:30:45Z");
  EXPECT_FALSE(entry->getExpiryDate()) << "a new entry never expires";
  entry->setExpiry(afternoon);
  EXPECT_EQ(entry->getExpiryDate(), afternoon);
  EXPECT_EQ(entry->times().expiry(), "2024-03-16T15:30:45Z");
  // nullopt clears the expiry again.
  entry->setExpiry(std::nullopt);
  EXPECT_FALSE(entry->getExpiryDate());
  // The entry is added last, which hands its ownership to the tree.
  tree->getRoot()->addEntry(std::move(created));
}

}  // namespace
}  // namespace corvane::test

/*
 * Tests the XML property list reader and writer across round trips of every value type, the
 * textual variants other writers produce, and malformed or declaration-bearing documents. It also
 * covers the nesting limit, damaged input and atomic file writes. Every parse failure must surface
 * as a NamedException named kPropertyListError. A fixture runs Python's plistlib, when
 * /usr/bin/python3 exists, to check both directions against an independent implementation.
 */
#include "platform/PropertyList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/NamedException.h"
#include "TemporaryDirectory.h"

namespace corvane::platform {
namespace {

// Copies the text's bytes into the vector form the parser takes.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Wraps a body in the XML declaration and the plist root element the reader expects.
std::string plistText(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + std::string(body) + "\n</plist>\n";
}

// Covers each type at its edges: the 64-bit integer limits, infinity, a data blob holding each
// byte value 0 to 255 once, an empty string, empty data and empty containers, the distant future,
// and text with markup characters and control whitespace that XML must escape.
PropertyListValue sampleValue() {
  PropertyListValue::Dictionary nested{{"url", "https://example.com/db.kdbx"}, {"empty", PropertyListValue::Dictionary{}}};
  PropertyListValue::Data binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<uint8_t>(i));
  return PropertyListValue::Dictionary{
      {"string", "caf\xC3\xA9 & <tags> \"quotes\"\r\nline\ttab"},
      {"emptyString", ""},
      {"big", int64_t{1} << 40},
      {"max", INT64_MAX},
      {"min", INT64_MIN},
      {"negative", -12},
      {"real", 0.1},
      {"huge", 1e300},
      {"infinity", HUGE_VAL},
      {"yes", true},
      {"no", false},
      {"data", binary},
      {"emptyData", PropertyListValue::Data{}},
      {"date", Date(1300000000)},
      {"distantFuture", Date::distantFuture()},
      {"array", PropertyListValue::Array{1, "two", PropertyListValue::Array{}, nested}},
      {"nested", nested},
  };
}

TEST(PropertyList, RoundTripsEveryType) {
  PropertyListValue value = sampleValue();
  // Equality demands every value back exactly, including 0.1 and 1e300, so reals must be written
  // with enough digits to round-trip.
  EXPECT_EQ(PropertyList::parse(PropertyList::serialize(value)), value);
  // A NaN real survives too.
  PropertyListValue nan(std::nan(""));
  // NaN compares unequal to itself, so it is checked with isnan instead of with equality.
  EXPECT_TRUE(std::isnan(PropertyList::parse(PropertyList::serialize(nan)).real()));
}

TEST(PropertyList, ReadsTheFormsOtherWritersUse) {
  auto value = PropertyList::parse(bytesOf(plistText(
      "<!-- comment --><dict>\n  <key>hex</key><integer> 0x1F </integer>\n"
      "  <key>plus</key><integer>+7</integer>\n"
      "  <key>cdata</key><string><![CDATA[a<b]]></string>\n"
      "  <key>entity</key><string>&#233;&amp;</string>\n"
      "  <key>wrapped</key><data>\n  AAEC\n  AwQ=\n  </data>\n"
      "  <key>real</key><real>-2.5e3</real>\n"
      "  <key>dup</key><integer>1</integer><key>dup</key><integer>2</integer>\n"
      "</dict>")));
  // Integer text may carry surrounding whitespace, a 0x prefix (0x1F is 31) or a plus sign.
  EXPECT_EQ(value.find("hex")->integer(), 31);
  EXPECT_EQ(value.find("plus")->integer(), 7);
  EXPECT_EQ(value.find("cdata")->string(), "a<b");
  EXPECT_EQ(value.find("entity")->string(), "\xC3\xA9&");
  // Whitespace and line breaks inside a data element are skipped before the base64 is decoded.
  EXPECT_EQ(value.find("wrapped")->data(), (PropertyListValue::Data{0, 1, 2, 3, 4}));
  EXPECT_EQ(value.find("real")->real(), -2500.0);
  // A repeated key keeps its last value.
  EXPECT_EQ(value.find("dup")->integer(), 2);
  // find returns nullptr for a key that is absent.
  EXPECT_EQ(value.find("missing"), nullptr);
}

TEST(PropertyList, RejectsMalformedInput) {
  // Numbers must fit in 64 bits: 2^63 and -2^63-1 are each one past a bound. Base64 needs full
  // groups of four, padding only at the end, and only characters from its alphabet. Dates need the
  // T separator, a real day and two-digit fields.
  const char* cases[] = {
      "",
      "not xml at all",
      "<?xml version=\"1.0\"?><dict/>",                     // root is not plist
      "<plist><dict/><dict/></plist>",                      // two values
      "<plist></plist>",                                    // none
      "<plist><dict><key>a</key></dict></plist>",           // key without value
      "<plist><dict><string>a</string><true/></dict></plist>",
      "<plist><array>text<true/></array></plist>",
      "<plist><integer>12a</integer></plist>",
      "<plist><integer></integer></plist>",
      "<plist><integer>9223372036854775808</integer></plist>",
      "<plist><integer>-9223372036854775809</integer></plist>",
      "<plist><real>1.5x</real></plist>",
      "<plist><true>x</true></plist>",
      "<plist><data>AAE</data></plist>",
      "<plist><data>A=AA</data></plist>",
      "<plist><data>!!!!</data></plist>",
      "<plist><date>2011-04-05 18:06:01Z</date></plist>",
      "<plist><date>2011-02-31T18:06:01Z</date></plist>",
      "<plist><date>2011-4-05T18:06:01Z</date></plist>",
      "<plist><string>a<b/></string></plist>",
      "<plist><object/></plist>",
      "<plist><dict>",
      "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>",
      // The document type may be named, never declare anything: no entity
      // of any kind, no attribute defaults, nothing an undeclared name stands for.
      "<!DOCTYPE plist [<!ENTITY e \"expanded\">]><plist><string>&e;</string></plist>",
      "<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>x</string></plist>",
      "<!DOCTYPE plist [<!ATTLIST plist version CDATA \"1.0\">]><plist><string>x</string></plist>",
      ("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
       "<plist><string>&nbsp;</string></plist>"),
  };
  for (const char* text : cases) {
    try {
      // Acceptance records a failure. Only NamedException is caught, so any other exception
      // escapes and fails the test too.
      PropertyList::parse(bytesOf(text));
      ADD_FAILURE() << "accepted: " << text;
    } catch (const NamedException& e) {
      EXPECT_EQ(e.name(), kPropertyListError) << text;
    }
  }
}

TEST(PropertyList, RejectsNestingBeyondTheLimit) {
  std::string deep;
  // kMaxDepth + 1 nested arrays, one level more than allowed.
  for (int i = 0; i < PropertyList::kMaxDepth + 1; ++i) deep += "<array>";
  for (int i = 0; i < PropertyList::kMaxDepth + 1; ++i) deep += "</array>";
  EXPECT_THROW(PropertyList::parse(bytesOf(plistText(deep))), NamedException);
}

TEST(PropertyList, EveryTruncationAndByteFlipFailsCleanly) {
  std::vector<uint8_t> good = PropertyList::serialize(sampleValue());
  // Every prefix, from empty to one byte short, must either parse or throw NamedException; any
  // other outcome, such as a different exception or a crash, fails the test.
  for (size_t length = 0; length < good.size(); ++length) {
    try {
      PropertyList::parse(std::span(good.data(), length));
    } catch (const NamedException&) {
    }
  }
  for (size_t i = 0; i < good.size(); i += 7) {
    auto flipped = good;
    // XOR with 0x41 flips two bits of every seventh byte, breaking tags, digits and base64 at many
    // places.
    flipped[i] ^= 0x41;
    try {
      PropertyList::parse(flipped);
    } catch (const NamedException&) {
    }
  }
}

TEST(PropertyList, SerializeRefusesTextXmlCannotCarry) {
  // A control character, bytes that are not valid UTF-8, and an embedded NUL, which is kept by
  // passing the length 10 explicitly.
  const std::string cases[] = {std::string("a\x01"), std::string("\xFF\xFE"), std::string("nul\0inside", 10)};
  for (const auto& text : cases) {
    EXPECT_THROW(PropertyList::serialize(PropertyListValue(text)), NamedException);
    EXPECT_THROW(PropertyList::serialize(PropertyListValue::Dictionary{{text, 1}}), NamedException);
  }
  // A date about 2218 years before 1970 is refused too.
  EXPECT_THROW(PropertyList::serialize(PropertyListValue(Date(-70000000000.0))), NamedException);
}

TEST(PropertyList, WriteFileReplacesAtomicallyAndKeepsTheOldFileOnFailure) {
  TemporaryDirectory dir;
  std::string path = dir.path() + "/.download";
  PropertyListValue first = PropertyListValue::Dictionary{{"a.kdbx", "https://example.com/a.kdbx"}};
  // The new file is created with mode 0600.
  ASSERT_TRUE(PropertyList::writeFile(path, first));
  EXPECT_EQ(PropertyList::readFile(path), first);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Serialising fails on the control character, so writeFile returns false and must leave the
  // earlier file untouched.
  EXPECT_FALSE(PropertyList::writeFile(path, PropertyListValue(std::string("bad\x02"))));
  EXPECT_EQ(PropertyList::readFile(path), first);
  // Only the original file may remain in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "a temporary file was left";

  // readFile throws for a missing file rather than returning an empty value.
  EXPECT_THROW(PropertyList::readFile(dir.path() + "/missing"), NamedException);
}

// Interoperability with an independent implementation of the format.
class PropertyListPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp skips the test body as well.
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  }
  // Wraps the script in single quotes for the shell, so a script must not contain a single quote.
  // Returns std::system's status, which is zero only when Python exits normally after every
  // statement succeeds.
  static int python(const std::string& script) {
    std::string command = "/usr/bin/python3 -c '" + script + "'";
    return std::system(command.c_str());
  }
};

TEST_F(PropertyListPeer, ReadsWhatPlistlibWrites) {
  TemporaryDirectory dir;
  std::string path = dir.path() + "/peer.plist";
  // The naive datetime is expected back as that same instant in UTC.
  ASSERT_EQ(python("import plistlib, datetime\n"
                   "v = {\"s\": \"caf\\u00e9 <&>\", \"i\": 2**40, \"n\": -3, \"r\": 0.25, \"t\": True, \"f\": False,\n"
                   "     \"d\": bytes(range(100)), \"date\": datetime.datetime(2011, 4, 5, 18, 6, 1),\n"
                   "     \"a\": [1, \"x\", {}], \"e\": {}}\n"
                   "open(\"" + path + "\", \"wb\").write(plistlib.dumps(v))"),
            0);
  PropertyListValue::Data hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back(static_cast<uint8_t>(i));
  PropertyListValue expected = PropertyListValue::Dictionary{
      {"s", "caf\xC3\xA9 <&>"}, {"i", int64_t{1} << 40}, {"n", -3}, {"r", 0.25}, {"t", true}, {"f", false},
      {"d", hundred}, {"date", dateFromUtcComponents({2011, 4, 5, 18, 6, 1})},
      {"a", PropertyListValue::Array{1, "x", PropertyListValue::Dictionary{}}}, {"e", PropertyListValue::Dictionary{}}};
  EXPECT_EQ(PropertyList::readFile(path), expected);
}

TEST_F(PropertyListPeer, PlistlibReadsWhatWeWrite) {
  TemporaryDirectory dir;
  std::string path = dir.path() + "/ours.plist";
  ASSERT_TRUE(PropertyList::writeFile(path, sampleValue()));
  // The first failing assert makes Python exit with a non-zero status; Date(1300000000) is
  // expected to read as 2011-03-13 07:06:40.
  EXPECT_EQ(python("import plistlib, datetime, math\n"
                   "v = plistlib.load(open(\"" + path + "\", \"rb\"))\n"
                   "assert v[\"string\"] == \"caf\\u00e9 & <tags> \\\"quotes\\\"\\r\\nline\\ttab\", repr(v[\"string\"])\n"
                   "assert v[\"big\"] == 2**40 and v[\"min\"] == -2**63 and v[\"max\"] == 2**63 - 1\n"
                   "assert v[\"real\"] == 0.1 and v[\"huge\"] == 1e300 and math.isinf(v[\"infinity\"])\n"
                   "assert v[\"yes\"] is True and v[\"no\"] is False\n"
                   "assert v[\"data\"] == bytes(range(256)) and v[\"emptyData\"] == b\"\"\n"
                   "assert v[\"date\"] == datetime.datetime(2011, 3, 13, 7, 6, 40)\n"
                   "assert v[\"array\"][1] == \"two\" and v[\"nested\"][\"empty\"] == {}\n"),
            0);
}

}  // namespace
}  // namespace corvane::platform

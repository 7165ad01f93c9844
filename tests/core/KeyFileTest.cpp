// Key files of every form: which bytes become the 32-byte key, and which
// damaged XML 2.0 key files are refused rather than used.
#include <gtest/gtest.h>

#include <string>

#include "core/KdbFailures.h"
#include "core/KeyFile.h"
#include "platform/Digest.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using test::fromHex;
using test::toHex;

// Views the string's characters as bytes without copying, so the span is valid only while the
// string lives; every caller passes a named string that outlives the call.
std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Runs KeyFile::keyOf on the raw contents and renders the key as hex, so cases compare as text.
std::string keyHex(const std::string& contents) {
  platform::SecretBytes key = KeyFile::keyOf(bytesOf(contents));
  return toHex(key.data(), key.size());
}

// The expected key as 64 lower-case hex digits; most forms below encode these same 32 bytes.
const std::string kHex = "624a0151f8809a119e324dd00976ea46cbea260b795f87ce9e63aef7c23dcd20";

// Builds an XML key file with a Meta Version and a Key Data element. dataAttributes goes in
// verbatim after the tag name, so callers include its leading space; version defaults to 2.0.
std::string xml2(const std::string& dataAttributes, const std::string& data, const std::string& version = "2.0") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KeyFile>\n\t<Meta>\n\t\t<Version>" + version +
         "</Version>\n\t</Meta>\n\t<Key>\n\t\t<Data" + dataAttributes + ">" + data + "</Data>\n\t</Key>\n</KeyFile>\n";
}

// The expected key for contents that fit no recognised form: the SHA-256 of all their bytes.
std::string sha256Hex(const std::string& contents) {
  auto digest = platform::Digest::sha256(bytesOf(contents));
  return toHex(digest.data(), digest.size());
}

TEST(KeyFile, EachFormGivesItsKey) {
  // The same digits as kHex, but upper case and in groups split by spaces, newlines and tabs, so
  // the reader must skip whitespace and accept either case.
  const std::string grouped = "\n\t\t\t624A0151 F8809A11 9E324DD0 0976EA46\n\t\t\tCBEA260B 795F87CE 9E63AEF7 C23DCD20\n\t\t";
  const std::string xml1 = "<KeyFile><Meta><Version>1.00</Version></Meta><Key><Data>"
                           "YkoBUfiAmhGeMk3QCXbqRsvqJgt5X4fOnmOu98I9zSA=</Data></Key></KeyFile>";
  // The 32 key bytes themselves; built with an explicit length because the bytes may include
  // zeros.
  const std::string raw32(reinterpret_cast<const char*>(fromHex(kHex).data()), 32);
  const std::string odd = "a key file of arbitrary length and content";
  // A 2.0 file whose data is also valid Base64 of 48 bytes: read as hex, not hashed.
  const std::string xml2NoHash = xml2("", kHex);
  struct Case {
    const char* what;
    std::string contents;
    std::string key;
  } cases[] = {
      {"XML 2.0, hex in one run, hash upper case", xml2(" Hash=\"40415D16\"", kHex), kHex},
      {"XML 2.0, hex in groups over lines", xml2(" Hash=\"40415d16\"", grouped), kHex},
      {"XML 2.0 with a byte-order mark", "\xEF\xBB\xBF" + xml2(" Hash='40415D16'", kHex), kHex},
      {"XML 2.0 without Hash", xml2NoHash, kHex},
      {"XML 1.0, Base64 of 32 bytes", xml1, kHex},
      {"32 raw bytes", raw32, kHex},
      {"64 hexadecimal digits", kHex, kHex},
      {"anything else: hashed", odd, sha256Hex(odd)},
      {"XML of another version: the older rules, hashed", xml2(" Hash=\"40415D16\"", kHex, "3.0"),
       sha256Hex(xml2(" Hash=\"40415D16\"", kHex, "3.0"))},
  };
  // Each result is compared as hex, and the case's label names the form on failure.
  for (const Case& c : cases) EXPECT_EQ(keyHex(c.contents), c.key) << c.what;
}

// Every damaged 2.0 file must throw KdbFailure with InvalidKeyFile. The reason tells a wrong Hash
// from malformed or missing Data; a Hash shorter than eight digits counts as a mismatch, not as
// bad data.
TEST(KeyFile, DamagedVersion2FilesAreRefused) {
  struct Case {
    const char* what;
    std::string contents;
    const char* reason;
  } cases[] = {
      {"hash of other data", xml2(" Hash=\"50415D16\"", kHex), failure::kKeyFileHashMismatch},
      {"hash too short", xml2(" Hash=\"40415D\"", kHex), failure::kKeyFileHashMismatch},
      {"62 digits", xml2("", kHex.substr(2)), failure::kInvalidKeyFileData},
      {"66 digits", xml2("", kHex + "00"), failure::kInvalidKeyFileData},
      {"a character that is not a digit", xml2("", "x" + kHex.substr(1)), failure::kInvalidKeyFileData},
      {"no Data element", "<KeyFile><Meta><Version>2.0</Version></Meta><Key></Key></KeyFile>",
       failure::kInvalidKeyFileData},
  };
  // Reaching ADD_FAILURE means keyOf returned a key instead of throwing; any exception other than
  // KdbFailure escapes and fails the test.
  for (const Case& c : cases) {
    try {
      KeyFile::keyOf(bytesOf(c.contents));
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const KdbFailure& f) {
      EXPECT_EQ(f.code(), FailureCode::InvalidKeyFile) << c.what;
      EXPECT_EQ(f.reason(), c.reason) << c.what;
    }
  }
}

// read returns no value rather than throwing, both for a path that does not exist and for a
// folder. The fixture key file's result is checked against a fixed digest.
TEST(KeyFile, ReadsFilesAndTreatsAMissingFileAsNone) {
  CORVANE_REQUIRE_FIXTURES();
  EXPECT_FALSE(KeyFile::read((test::fixturesDir() / "no-such.key").string()).has_value());
  EXPECT_FALSE(KeyFile::read(test::fixturesDir().string()).has_value()) << "a folder is no key file";
  auto key = KeyFile::read((test::fixturesDir() / "kdbx4" / "keyfile-xml2-kdbx4.kdbx.key").string());
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(toHex(key->data(), key->size()), "06acc85d456718c3a9ada81d0785537cffa604c3c69f208b54fb6e441fe4eb56");
}

}  // namespace
}  // namespace corvane

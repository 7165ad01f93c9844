// Every KDB 1.x file of the shared fixtures: opened and compared with the
// manifest, then saved by Corvane and read back by Corvane and by File::KeePass.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "core/KdbFailures.h"
#include "core/KdbReaderFactory.h"
#include "core/KeyFile.h"
#include "core/Utils.h"
#include "core/kdb3/Kdb3Reader.h"
#include "core/kdb3/Kdb3Writer.h"
#include "core/stream/WrapperNSData.h"
#include "platform/Digest.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

using nlohmann::json;

// The files of the format in the shared manifest and in the KDBX 4 corpus's
// (whose names are given relative to its folder).
json manifestFiles(const char* format) {
  // Collects the manifest entries of one format, first from the shared fixtures folder, then from
  // its kdbx4 subfolder.
  json out = json::array();
  for (const char* folder : {"", "kdbx4"}) {
    std::ifstream in(test::fixturesDir() / folder / "manifest.json");
    // Only the subfolder's manifest may be absent; the top-level one is always parsed.
    if (!in && *folder) continue;
    json manifest = json::parse(in);
    for (auto f : manifest["files"]) {
      if (f["format"] != format) continue;
      // Subfolder paths get the folder name prefixed, so every file and key_file is relative to
      // fixturesDir, as keyfileOf and the tests expect.
      if (*folder) {
        f["file"] = std::string(folder) + "/" + f["file"].get<std::string>();
        if (f["key_file"].is_string()) f["key_file"] = std::string(folder) + "/" + f["key_file"].get<std::string>();
      }
      out.push_back(f);
    }
  }
  return out;
}

// Formats a 7-byte stamp whose first two bytes are century and year. For example
// {20,11,6,15,13,45,30} prints 2011-06-15 13:45:30, the manifest's text form.
std::string stampText(const uint8_t* s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", s[0] * 100 + s[1], s[2], s[3], s[4], s[5], s[6]);
  return text;
}

// A JSON null means no value; any other value must be a string, or get throws.
std::optional<std::string> jsonText(const json& j) {
  if (j.is_null()) return std::nullopt;
  return j.get<std::string>();
}

// After our save an absent text reads back empty and vice versa: both mean no value.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b, bool strict) {
  // Strict mode tells an absent text from an empty one; otherwise both compare as the empty
  // string.
  if (strict) return a == b;
  return a.value_or("") == b.value_or("");
}

// Walks our tree and the manifest's tree in step and compares groups, entries and meta entries by
// position. where prefixes every trace so a failure names which pass it came from.
struct Compare {
  bool strict;      // the file as written by the other program
  std::string where;

  void entry(const Kdb3Entry& e, const json& x) {
    SCOPED_TRACE(where + " entry " + x["title"].dump());
    ASSERT_TRUE(e._uuid().has_value());
    std::string uuid = x["uuid"].get<std::string>();
    // The manifest's UUID may be upper case, while toHex output is compared in lower case.
    for (auto& ch : uuid) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(test::toHex(e._uuid()->_bytes(), 16), uuid);
    EXPECT_TRUE(sameText(e.getEntryName(), jsonText(x["title"]), strict));
    EXPECT_TRUE(sameText(e.getUserName(), jsonText(x["username"]), strict));
    // Passwords always compare non-strictly, even on the original file, so an absent password
    // matches an empty one.
    EXPECT_TRUE(sameText(std::string(e.getPassword().view()), jsonText(x["password"]), false));
    EXPECT_TRUE(sameText(e.getURL(), jsonText(x["url"]), strict));
    EXPECT_TRUE(sameText(e.getComments(), jsonText(x["notes"]), strict)) << e.getComments().value_or("(absent)");
    EXPECT_EQ(e.getImage(), x["icon"].get<uint32_t>());
    EXPECT_TRUE(sameText(e._binaryDesc(), jsonText(x["binary_desc"]), strict));
    EXPECT_EQ(e._binarySize(), x["binary_size"].get<uint32_t>());
    // No manifest digest means either no attachment object or one of zero bytes.
    if (x["binary_sha256"].is_null()) {
      EXPECT_TRUE(e._binary() == nullptr || e._binary()->getSize() == 0);
    } else {
      ASSERT_NE(e._binary(), nullptr);
      auto d = platform::Digest::sha256(e._binary()->getBinary(), e._binary()->getSize());
      EXPECT_EQ(test::toHex(d.data(), 32), x["binary_sha256"].get<std::string>());
    }
    EXPECT_EQ(stampText(e.getCreation()), x["times"]["creation"].get<std::string>());
    EXPECT_EQ(stampText(e.getLastMod()), x["times"]["last_modification"].get<std::string>());
    EXPECT_EQ(stampText(e.getLastAccess()), x["times"]["last_access"].get<std::string>());
    EXPECT_EQ(stampText(e.getExpiry()), x["times"]["expiry"].get<std::string>());
  }

  // Sizes must match first so that list[i] and x[i] stay in range. The cast assumes every entry in
  // a KDB 1.x tree is a Kdb3Entry.
  void entries(const KdbGroup::EntryList& list, const json& x) {
    ASSERT_EQ(list.size(), x.size()) << where;
    for (size_t i = 0; i < x.size(); ++i) entry(static_cast<const Kdb3Entry&>(*list[i]), x[i]);
  }

  // The root's own fields are not in the manifest, only its children. Group ids are checked only
  // in strict mode, so the reopened comparison tolerates ids a save assigns differently.
  void group(const Kdb3Tree& tree, const Kdb3Group& g, const json& x, bool isRoot) {
    SCOPED_TRACE(where + " group " + x["name"].dump());
    if (!isRoot) {
      EXPECT_TRUE(sameText(g.getGroupName(), jsonText(x["name"]), strict));
      EXPECT_EQ(g.getImage(), x["icon"].get<uint32_t>());
      EXPECT_EQ(g._flags(), x["flags"].get<uint32_t>());
      EXPECT_EQ(tree.isRecycleBin(&g), x["is_recycle_bin"].get<bool>());
      if (strict) {
        EXPECT_EQ(g._id(), x["id"].get<uint32_t>());
      }
      EXPECT_EQ(stampText(g.getCreation()), x["times"]["creation"].get<std::string>());
      EXPECT_EQ(stampText(g.getExpiry()), x["times"]["expiry"].get<std::string>());
    }
    entries(g.getEntries(), x["entries"]);
    // Meta-stream entries live in a separate list and are compared with the manifest's
    // meta_entries, in order.
    entries(g.hiddenEntries(), x["meta_entries"]);
    const auto& subs = g.getSubGroups();
    const json& xs = x["groups"];
    ASSERT_EQ(subs.size(), xs.size());
    for (size_t i = 0; i < xs.size(); ++i) {
      group(tree, static_cast<const Kdb3Group&>(*subs[i]), xs[i], false);
    }
  }
};

// Always yields a path. Without a key_file in the manifest it is the database path plus .key;
// otherwise it is the given key_file under fixturesDir.
std::optional<std::string> keyfileOf(const json& f) {
  if (f["key_file"].is_null()) return (test::fixturesDir() / (f["file"].get<std::string>() + ".key")).string();
  return (test::fixturesDir() / f["key_file"].get<std::string>()).string();
}

// Maps the file, lets the factory choose a reader from its signature, then loads with the password
// and key file. The static downcast relies on callers passing only kdb1 fixtures or files saved by
// Kdb3Writer. Failures reach the caller as KdbFailure.
std::unique_ptr<Kdb3Reader> load(const std::string& path, const std::string& password,
                                 const std::optional<std::string>& keyfile) {
  auto data = WrapperNSData::initWithContentsOfMappedFile(path);
  auto reader = KdbReaderFactory::newKdbReader(*data);
  reader->load(*data, platform::SecretText(password), keyfile);
  return std::unique_ptr<Kdb3Reader>(static_cast<Kdb3Reader*>(reader.release()));
}

// Groups and entries as File::KeePass sees them.
json readWithFileKeePass(const std::string& path, const std::string& password, const std::optional<std::string>& keyfile) {
  // Runs the Perl dumper with the password encoded in Windows-1252 and passed as hex digits, so
  // non-ASCII characters arrive as exact bytes. Returns a null JSON when the script exits
  // non-zero.
  ByteBuffer pw = Utils::createByteBufferForString(password, Utils::kWindowsCP1252StringEncoding);
  std::string command = "perl " + test::shellQuote(std::string(CORVANE_SOURCE_DIR) + "/tests/core/kdb3/fkp_dump.pl") +
                        " " + test::shellQuote(path) + " '" + test::toHex(pw._bytes(), pw._size()) + "'";
  // File::KeePass gets the key file's 32-byte key (it reads no XML key file of version 2.0).
  std::string rawKeyfile = path + ".raw-key";
  if (keyfile) {
    // If the key file yields no key, no key argument is passed at all.
    if (auto key = KeyFile::read(*keyfile)) {
      test::writeFile(rawKeyfile, std::vector<uint8_t>(key->data(), key->data() + key->size()));
      command += " " + test::shellQuote(rawKeyfile);
    }
  }
  // Standard error is discarded; only the exit status and standard output are used.
  auto result = test::runCommand(command + " 2>/dev/null");
  std::filesystem::remove(rawKeyfile);
  if (result.status != 0) return nullptr;
  return json::parse(result.output);
}

// Our tree against File::KeePass's view: names, fields and attachments.
void compareWithFileKeePass(const Kdb3Group& g, const json& x) {
  // Recurses through subgroups by position, checking name and icon before descending. Entries are
  // then compared against File::KeePass's flat entry list for this group.
  SCOPED_TRACE("File::KeePass group " + x["title"].dump());
  const auto& subs = g.getSubGroups();
  ASSERT_EQ(subs.size(), x["groups"].size());
  for (size_t i = 0; i < x["groups"].size(); ++i) {
    const auto& sub = static_cast<const Kdb3Group&>(*subs[i]);
    EXPECT_EQ(sub.getGroupName().value_or(""), x["groups"][i]["title"].get<std::string>());
    EXPECT_EQ(sub.getImage(), x["groups"][i]["icon"].get<uint32_t>());
    compareWithFileKeePass(sub, x["groups"][i]);
  }
  // File::KeePass lists meta-stream entries (other than the group tree state) as ordinary entries.
  std::vector<const Kdb3Entry*> ours;
  for (const auto* list : {&g.getEntries(), &g.hiddenEntries()}) {
    for (const auto& e : *list) {
      const auto& k = static_cast<const Kdb3Entry&>(*e);
      // Only the group tree state meta entry is skipped. Every other meta entry is expected among
      // File::KeePass's entries, after the visible ones, because the lists are walked in this
      // order.
      if (k.isMeta() && k.getComments() == "KPX_GROUP_TREE_STATE") continue;
      ours.push_back(&k);
    }
  }
  ASSERT_EQ(ours.size(), x["entries"].size());
  for (size_t i = 0; i < ours.size(); ++i) {
    const json& xe = x["entries"][i];
    const Kdb3Entry& e = *ours[i];
    EXPECT_EQ(e.getEntryName().value_or(""), xe["title"].get<std::string>());
    EXPECT_EQ(e.getUserName().value_or(""), xe["username"].get<std::string>());
    EXPECT_EQ(e.getPassword().view(), xe["password"].get<std::string>());
    EXPECT_EQ(e.getURL().value_or(""), xe["url"].get<std::string>());
    EXPECT_EQ(e.getComments().value_or(""), xe["comment"].get<std::string>());
    EXPECT_EQ(e.getImage(), xe["icon"].get<uint32_t>());
    uint32_t binaryBytes = 0;
    // File::KeePass reports attachments as a name-to-size map. Their sizes are summed and compared
    // with our single attachment's size, or zero when there is none.
    for (auto& [name, size] : xe["binary"].items()) binaryBytes += size.get<uint32_t>();
    EXPECT_EQ(e._binary() ? e._binary()->getSize() : 0u, binaryBytes) << "no phantom attachments";
  }
}


// Each kdb1 fixture either opens and matches its manifest tree, or fails with exactly the
// manifest's failure code and reason.
TEST(Kdb1Fixtures, OpenAsTheManifestSays) {
  CORVANE_REQUIRE_FIXTURES();
  json files = manifestFiles("kdb1");
  // Requiring at least ten files keeps a missing or mis-filtered corpus from passing with no
  // checks.
  ASSERT_GE(files.size(), 10u);
  for (const auto& f : files) {
    std::string path = (test::fixturesDir() / f["file"].get<std::string>()).string();
    SCOPED_TRACE(f["file"].get<std::string>());
    // For an expected failure, an exception other than KdbFailure escapes and fails the test; an
    // open that succeeds is reported by ADD_FAILURE.
    if (f["expect"] == "fails") {
      try {
        load(path, f["password"], keyfileOf(f));
        ADD_FAILURE() << "opened";
      } catch (const KdbFailure& e) {
        EXPECT_EQ(e.code(), failureCodeNamed(f["error"]["name"].get<std::string>()));
        EXPECT_EQ(e.reason(), f["error"]["reason"].get<std::string>());
      }
      continue;
    }
    auto reader = load(path, f["password"], keyfileOf(f));
    // Strict, because this file was written by the other program and absent and empty texts must
    // still be told apart.
    Compare{true, "original"}.group(*reader->_tree(), *reader->_tree()->root(), f["tree"], true);
    EXPECT_EQ(reader->_tree()->root()->getGroupName(), "$ROOT$");
    // Every entry record is kept, also one whose group the file lacks.
    EXPECT_EQ(Kdb3Writer::numOfEntries(*reader->_tree()->root()) + reader->_tree()->orphans().size(),
              f["header"]["entry_records"].get<size_t>());
  }
}

// Each opening fixture is saved through its reader's writer and reopened. The result is compared
// with the manifest non-strictly, and then read by File::KeePass as an independent check.
TEST(Kdb1Fixtures, SaveAndReopenKeepsTheContent) {
  CORVANE_REQUIRE_FIXTURES();
  test::TempDir dir;
  for (const auto& f : manifestFiles("kdb1")) {
    if (f["expect"] != "opens") continue;
    std::string name = f["file"];
    SCOPED_TRACE(name);
    std::string password = f["password"];
    auto keyfile = keyfileOf(f);
    auto reader = load((test::fixturesDir() / name).string(), password, keyfile);

    std::string saved = dir.file(std::filesystem::path(name).filename().string());
    // Saving with the reader's own composite key lets the same password and key file reopen the
    // copy.
    reader->writer()->persist(*reader->_tree(), saved, reader->compositeKey());
    // The saved file must be readable and writable by its owner only, with no other permission
    // bits.
    EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    auto reopened = load(saved, password, keyfile);
    json expected = f["tree"];
    // Non-strict after our own save, but the manifest tree stays the reference.
    Compare{false, "reopened"}.group(*reopened->_tree(), *reopened->_tree()->root(), expected, true);
    // An entry whose group the file lacks stays in no group, unchanged.
    const auto& orphans = reader->_tree()->orphans();
    ASSERT_EQ(reopened->_tree()->orphans().size(), orphans.size());
    for (size_t i = 0; i < orphans.size(); ++i) {
      const auto& before = static_cast<const Kdb3Entry&>(*orphans[i]);
      const auto& after = static_cast<const Kdb3Entry&>(*reopened->_tree()->orphans()[i]);
      EXPECT_EQ(after._groupId(), before._groupId());
      EXPECT_EQ(after.getEntryName(), before.getEntryName());
      EXPECT_TRUE(after.getPassword() == before.getPassword());
      EXPECT_EQ(std::vector<uint8_t>(after.getLastMod(), after.getLastMod() + 7),
                std::vector<uint8_t>(before.getLastMod(), before.getLastMod() + 7));
    }
    // A database never gets weaker by a save: its rounds stay when above the default.
    uint64_t rounds = f["header"]["transform_rounds"].get<uint64_t>();
    // A fixture written with fewer rounds than kDefaultRounds reopens with kDefaultRounds; one
    // with more keeps its own count.
    EXPECT_EQ(reopened->_tree()->loadedRounds(), std::max<uint64_t>(rounds, Kdb3Writer::kDefaultRounds));

    // The check uses the encoded bytes, not the text, because that is what the dumper receives.
    if (Utils::createByteBufferForString(password, Utils::kWindowsCP1252StringEncoding)._size() == 0) {
      continue;  // File::KeePass takes an empty password for none at all and refuses the file
    }
    json theirs = readWithFileKeePass(saved, password, keyfile);
    ASSERT_FALSE(theirs.is_null()) << "File::KeePass could not read what Corvane wrote";
    // File::KeePass shows entries in no group under a group it makes up.
    json orphanedByThem = json::array();
    // erase returns the next element, so the iterator advances only when nothing was removed.
    for (auto it = theirs.begin(); it != theirs.end();) {
      if ((*it)["title"] == "*Orphaned*") {
        for (const auto& e : (*it)["entries"]) orphanedByThem.push_back(e["title"]);
        it = theirs.erase(it);
      } else {
        ++it;
      }
    }
    json orphanedByUs = json::array();
    for (const auto& e : reopened->_tree()->orphans()) orphanedByUs.push_back(e->getEntryName().value_or(""));
    // Orphan titles must match in the same order in both readers.
    EXPECT_EQ(orphanedByThem, orphanedByUs);
    // Wraps File::KeePass's top-level groups in a root with an empty title, icon 0 and no entries,
    // the shape compareWithFileKeePass expects for our root.
    json root = {{"title", ""}, {"icon", 0}, {"groups", theirs}, {"entries", json::array()}};
    compareWithFileKeePass(*reopened->_tree()->root(), root);
  }
}

}  // namespace
}  // namespace corvane

// The catalogue: records kept in insertion order under "kfiles", surviving a
// restart with every field, wasNeverSaved never stored.
#include <gtest/gtest.h>

#include "files/KFileList.h"
#include "platform/UserDefaults.h"
#include "support/TestFiles.h"

namespace corvane {
namespace {

TEST(KFileList, FirstStartIsEmptyAndSaveCreatesTheValue) {
  test::TempDir dir;
  platform::UserDefaults store(dir.file("settings.plist"));
  KFileList list(store);
  // On first start there is no stored value and the list is empty; only save creates the "kfiles"
  // value, as an empty array.
  EXPECT_TRUE(list.KFiles().empty());
  EXPECT_FALSE(store.objectForKey(KFileList::kKFilesKey));
  EXPECT_TRUE(list.save());
  auto stored = store.arrayForKey(KFileList::kKFilesKey);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());
}

TEST(KFileList, LookupCreatesOnceAppendsInOrderAndIsCaseSensitive) {
  test::TempDir dir;
  platform::UserDefaults store(dir.file("settings.plist"));
  KFileList list(store);
  // Looking up a missing name with false returns null and adds nothing.
  EXPECT_EQ(list.objectForKey("b.kdb", false), nullptr);
  EXPECT_TRUE(list.KFiles().empty());

  auto b = list.objectForKey("b.kdb", true);
  auto a = list.objectForKey("a.kdb", true);
  auto upper = list.objectForKey("A.kdb", true);
  // Asking again for an existing name, even with true, returns the same record rather than a
  // second one.
  EXPECT_EQ(list.objectForKey("b.kdb", true), b);
  // Lookups are case sensitive, so "a.kdb" and "A.kdb" are two records.
  EXPECT_NE(a, upper);
  ASSERT_EQ(list.KFiles().size(), 3u);
  // Records keep their insertion order (b, a, A), not sorted order.
  EXPECT_EQ(list.KFiles()[0]->filename, "b.kdb");
  EXPECT_EQ(list.KFiles()[1]->filename, "a.kdb");
  EXPECT_EQ(list.KFiles()[2]->filename, "A.kdb");
  // A record created by lookup is marked wasNeverSaved until the list is saved.
  EXPECT_TRUE(b->wasNeverSaved);

  // Removing a name that is not in the list changes nothing.
  list.removeKey("nothing.kdb");
  EXPECT_EQ(list.KFiles().size(), 3u);
  list.removeKey("a.kdb");
  ASSERT_EQ(list.KFiles().size(), 2u);
  EXPECT_EQ(list.KFiles()[1]->filename, "A.kdb");
  // Nothing has been written yet, since only save writes the store.
  EXPECT_FALSE(store.objectForKey(KFileList::kKFilesKey)) << "lookups and removals do not save";
}

TEST(KFileList, EveryFieldAndFlagCombinationSurvivesARestart) {
  test::TempDir dir;
  const std::string path = dir.file("settings.plist");
  {
    platform::UserDefaults store(path);
    KFileList list(store);
    // The three low bits of flags give all eight combinations of the three booleans.
    for (int flags = 0; flags < 8; ++flags) {
      auto file = list.objectForKey("f" + std::to_string(flags) + ".kdbx", true);
      file->isDropbox = flags & 1;
      file->isDeleted = flags & 2;
      file->isSynchronized = flags & 4;
      // Versions from 2^33 (8589934592) upward check that values past 32 bits survive being
      // stored.
      file->version = (int64_t{1} << 33) + flags;
      // Only odd flags set a remote name, so both a present and an absent remoteFilename are
      // stored.
      if (flags % 2) file->remoteFilename = "/Crypted/f" + std::to_string(flags) + ".kdbx";
    }
    ASSERT_TRUE(list.save());
    // Saving clears wasNeverSaved on every record.
    for (const auto& file : list.KFiles()) EXPECT_FALSE(file->wasNeverSaved);
  }
  platform::UserDefaults store(path);
  KFileList list(store);
  ASSERT_EQ(list.KFiles().size(), 8u);
  for (int flags = 0; flags < 8; ++flags) {
    const KFile& file = *list.KFiles()[flags];
    SCOPED_TRACE(flags);
    EXPECT_EQ(file.filename, "f" + std::to_string(flags) + ".kdbx");
    EXPECT_EQ(file.isDropbox, bool(flags & 1));
    EXPECT_EQ(file.isDeleted, bool(flags & 2));
    EXPECT_EQ(file.isSynchronized, bool(flags & 4));
    EXPECT_EQ(file.version, (int64_t{1} << 33) + flags);
    EXPECT_EQ(file.remoteFilename.has_value(), bool(flags % 2));
    EXPECT_FALSE(file.wasNeverSaved);
  }
  const auto stored = store.arrayForKey(KFileList::kKFilesKey);
  ASSERT_TRUE(stored);
  // The stored dictionary has no wasNeverSaved key.
  EXPECT_FALSE(stored->front().find("wasNeverSaved"));
}

TEST(KFileList, DamagedOrForeignStoredValuesAreSkipped) {
  using platform::PropertyListValue;
  test::TempDir dir;
  platform::UserDefaults store(dir.file("settings.plist"));
  PropertyListValue::Dictionary good{{"filename", "a.kdb"}, {"isDropbox", int64_t{7}}, {"isDeleted", int64_t{0}}};
  PropertyListValue::Dictionary noName{{"version", int64_t{3}}};
  PropertyListValue::Dictionary duplicate{{"filename", "a.kdb"}, {"version", int64_t{9}}};
  // The store holds a good record, a plain string, a record without a filename and a second
  // "a.kdb"; only the first survives.
  store.setArray(KFileList::kKFilesKey, {good, "text", noName, duplicate});
  KFileList list(store);
  ASSERT_EQ(list.KFiles().size(), 1u);
  // The stored 7 reads as true.
  EXPECT_TRUE(list.KFiles()[0]->isDropbox) << "a non-zero stored integer reads as true";
  // Version is 0 because the surviving record has none, and the duplicate's 9 is not taken.
  EXPECT_EQ(list.KFiles()[0]->version, 0);

  // A value of the wrong type under the key, raw data instead of an array, gives an empty list.
  store.setData(KFileList::kKFilesKey, {1, 2, 3});
  EXPECT_TRUE(KFileList(store).KFiles().empty());
}

TEST(KFile, CaseInsensitiveCompare) {
  KFile a, b;
  a.filename = "alpha.kdb";
  b.filename = "Beta.kdb";
  EXPECT_LT(a.caseInsensitiveCompare(b), 0);
  EXPECT_GT(b.caseInsensitiveCompare(a), 0);
  b.filename = "ALPHA.kdb";
  EXPECT_EQ(a.caseInsensitiveCompare(b), 0);
  b.filename = "alpha.kdbx";
  // "alpha.kdb" is a prefix of "alpha.kdbx", so it sorts first.
  EXPECT_LT(a.caseInsensitiveCompare(b), 0);
}

}  // namespace
}  // namespace corvane

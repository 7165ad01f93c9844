// The folder synchronisation end to end: two documents folders with their
// own catalogues stand for two devices on one account, the stand-in service
// for the server, and its control panel for a third device.
#include <gtest/gtest.h>

#include <filesystem>

#include "RecordingDelegate.h"
#include "SubstituteServer.h"
#include "dropbox/DropboxFolderSync.h"
#include "files/FileManager.h"
#include "platform/UserDefaults.h"

namespace corvane::test {
namespace {

// SetUp logs in with this account, and the unlink test logs in with it again.
constexpr char kEmail[] = "sam@example.com";
constexpr char kPassword[] = "two devices";

// Records what a pass reports. Tests compare events and notices, while reloads is only counted.
struct RecordingListener : DropboxFolderSyncListener {
  std::vector<std::string> events, notices;
  int reloads = 0;
  void reloadList() override { ++reloads; }
  void showNotice(const std::string& text) override { notices.push_back(text); }
  void syncEvent(const std::string& line) override { events.push_back(line); }
};

// One device: its documents folder, its catalogue and its synchronisation.
struct Device {
  // Each device has separate folders for documents and settings, so the two devices share nothing
  // but the session and the server.
  ScratchFolder docs, conf;
  platform::UserDefaults store{conf.file("settings.plist")};
  FileManager files{docs.path(), store};
  // sync is held by pointer so that a test can destroy it in the middle of a pass, as the
  // cancellation test does.
  std::unique_ptr<DropboxFolderSync> sync;
  RecordingListener listener;

  // Both devices take the same logged-in session, as two devices on one account.
  Device(const std::shared_ptr<DropboxSession>& session, const DropboxConfiguration& configuration) {
    sync = std::make_unique<DropboxFolderSync>(files, session, configuration, store);
    sync->setListener(&listener);
  }
  std::string path(const std::string& name) const { return docs.file(name); }
  // The false argument looks the record up without creating it, unlike create and save, which pass
  // true.
  std::shared_ptr<KFile> record(const std::string& name) { return files._kfiles().objectForKey(name, false); }
  // A new file in the synchronised folder (a new database with "Use Dropbox" on).
  void create(const std::string& name, const std::string& content) {
    writeFile(path(name), content);
    // isDropbox marks the file for synchronisation. A file written with writeFile alone stays
    // local-only or never synchronised, as in the tests further down.
    files._kfiles().objectForKey(name, true)->isDropbox = true;
    files._kfiles().save();
  }
  // What a save of the open database does: new content, one more local version.
  void save(const std::string& name, const std::string& content) {
    writeFile(path(name), content);
    auto r = files._kfiles().objectForKey(name, true);
    // A save raises the local version and clears isSynchronized; together these tell a pass that
    // the file changed here since the last sync.
    r->version += 1;
    r->isSynchronized = false;
    files._kfiles().save();
  }
  // One pass, run until nothing is left to do; the lines it reported.
  std::vector<std::string> pass() {
    // Both lists are cleared first, so what is returned and checked belongs to this pass alone.
    listener.events.clear();
    listener.notices.clear();
    sync->startPass();
    EXPECT_TRUE(runMainLoopUntil([&] { return sync->isIdle(); }, 20)) << "the pass did not end";
    return listener.events;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> visible;
    for (const auto& n : folderNames(docs.path())) {
      // Names starting with a dot are hidden files, left out of the visible list.
      if (n[0] != '.') visible.push_back(n);
    }
    return visible;
  }
  std::vector<std::string> hiddenLeftovers() const {
    std::vector<std::string> hidden;
    for (const auto& n : folderNames(docs.path())) {
      // Every hidden name except the remote-files catalogue counts as a leftover, such as a
      // partial download. Tests expect none once a pass has ended.
      if (n[0] == '.' && n != FileManager::kRemoteFilesName) hidden.push_back(n);
    }
    return hidden;
  }
};

bool contains(const std::vector<std::string>& lines, const std::string& prefix) {
  for (const auto& l : lines) {
    // rfind from position 0 matches only at the start, so this is a prefix test.
    if (l.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

class FolderSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "the stand-in service did not start";
    // Standard user defaults go to a scratch file for the duration of the test; TearDown resets
    // the path.
    platform::UserDefaults::setStandardUserDefaultsPath(settings.file("settings.plist"));
    server.addAccount(kEmail, kPassword);
    server.makeFolder("/Crypted");
    session = std::make_shared<DropboxSession>(SubstituteServer::kConsumerKey,
                                               platform::SecretText(SubstituteServer::kConsumerSecret));
    DropboxRestClient login(session, server.configuration());
    RecordingDelegate delegate;
    login.setDelegate(&delegate);
    login.loginWithEmail(kEmail, platform::SecretText(kPassword));
    // The login's first delegate event must be didLogin before any device starts a pass.
    ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.events.empty(); }));
    ASSERT_EQ(delegate.events[0], "didLogin");
    a = std::make_unique<Device>(session, server.configuration());
    b = std::make_unique<Device>(session, server.configuration());
  }
  void TearDown() override {
    // The devices are released before the defaults path is reset, while the server and session are
    // still alive.
    a.reset();
    b.reset();
    platform::UserDefaults::setStandardUserDefaultsPath(std::nullopt);
  }

  SubstituteServer server;
  ScratchFolder settings;
  std::shared_ptr<DropboxSession> session;
  std::unique_ptr<Device> a, b;
};

TEST_F(FolderSyncTest, EachSideFollowsTheOtherWhenOnlyOneChanged) {
  a->create("a.kdb", "A1");
  auto lines = a->pass();
  // A new file is uploaded as revision 1, and the local version and base revision both become 1.
  EXPECT_TRUE(contains(lines, "upload a.kdb (new file)"));
  EXPECT_EQ(server.file("/Crypted/a.kdb")->first, "A1");
  EXPECT_EQ(a->record("a.kdb")->version, 1);
  EXPECT_EQ(a->record("a.kdb")->baseRevision, 1);
  EXPECT_TRUE(a->record("a.kdb")->isSynchronized);

  lines = b->pass();
  EXPECT_TRUE(contains(lines, "download a.kdb (r1, New file detected or erase locally)"));
  EXPECT_EQ(readFile(b->path("a.kdb")), "A1");
  EXPECT_TRUE(b->record("a.kdb")->isSynchronized);

  // Neither side changed: the folder hash says so and nothing moves.
  a->pass();  // the listing after A's own upload
  lines = a->pass();
  EXPECT_TRUE(lines.empty());
  // The single notice comes from the unchanged folder listing.
  EXPECT_EQ(a->listener.notices, std::vector<std::string>{kNoNewFileFoundNotice});

  // Saved twice on B: uploaded once, and B's version becomes the new revision.
  b->save("a.kdb", "B1");
  // Worked example: B's version goes 1, 2, 3 across the two saves, the single upload creates
  // server revision 2, and the record's version and base revision are both set to that 2.
  b->save("a.kdb", "B2");
  lines = b->pass();
  EXPECT_EQ(lines, (std::vector<std::string>{"upload a.kdb (local file is newer)", "uploaded a.kdb"}));
  EXPECT_EQ(server.file("/Crypted/a.kdb")->second, 2);
  EXPECT_EQ(b->record("a.kdb")->version, 2);
  EXPECT_EQ(b->record("a.kdb")->baseRevision, 2);

  // A, unchanged, takes the server's newer copy.
  lines = a->pass();
  // A made no local change and r2 differs from its base r1, so the server copy replaces A's.
  EXPECT_TRUE(contains(lines, "download a.kdb (r2, Server file is newer)"));
  EXPECT_EQ(readFile(a->path("a.kdb")), "B2");
  EXPECT_EQ(a->record("a.kdb")->version, 2);
  EXPECT_TRUE(a->record("a.kdb")->isSynchronized);

  // A local save after a 304 still goes up.
  a->pass();
  a->save("a.kdb", "A3");
  lines = a->pass();
  EXPECT_TRUE(contains(lines, "upload a.kdb"));
  EXPECT_EQ(server.file("/Crypted/a.kdb")->first, "A3");
  EXPECT_TRUE(a->hiddenLeftovers().empty());
  EXPECT_TRUE(b->hiddenLeftovers().empty());
}

TEST_F(FolderSyncTest, BothChangedKeepsBothAndOverwritesNothing) {
  a->create("a.kdb", "base");
  a->pass();
  b->pass();
  a->save("a.kdb", "edit on A");
  b->save("a.kdb", "edit on B");
  // The server now holds r2 while A's base is still r1, and A has a local change too.
  b->pass();  // B's edit reaches the server first (r2)

  auto lines = a->pass();
  // Both sides changed, so the server copy is saved beside the local one under a name with its
  // revision, and neither is overwritten.
  EXPECT_TRUE(contains(lines, "conflict a.kdb: both changed; the Dropbox copy r2 is kept as a (conflict r2).kdb"));
  EXPECT_EQ(readFile(a->path("a.kdb")), "edit on A");
  EXPECT_EQ(readFile(a->path("a (conflict r2).kdb")), "edit on B");
  EXPECT_EQ(server.file("/Crypted/a.kdb")->first, "edit on B");
  // The local edit is still unsent, so the record stays unsynchronised and the next pass uploads
  // it.
  EXPECT_FALSE(a->record("a.kdb")->isSynchronized);
  ASSERT_EQ(a->listener.notices.size(), 1u);
  EXPECT_NE(a->listener.notices[0].find("a (conflict r2).kdb"), std::string::npos);

  // The next passes share both copies: nobody's edit is gone anywhere.
  a->pass();
  EXPECT_EQ(server.file("/Crypted/a.kdb")->first, "edit on A");
  EXPECT_EQ(server.file("/Crypted/a (conflict r2).kdb")->first, "edit on B");
  b->pass();
  EXPECT_EQ(readFile(b->path("a.kdb")), "edit on A");
  EXPECT_EQ(readFile(b->path("a (conflict r2).kdb")), "edit on B");
  lines = a->pass();
  // After every copy has been exchanged, a further pass finds nothing to do.
  EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
}

TEST_F(FolderSyncTest, AFileNeverSynchronisedAndAServerFileOfItsNameAreBothKept) {
  server.write("/Crypted/same.kdb", "identical");
  server.write("/Crypted/other.kdb", "from the server");
  writeFile(a->path("same.kdb"), "identical");
  writeFile(a->path("other.kdb"), "made here");
  auto lines = a->pass();
  // Equal bytes need no copy; different ones keep both, and nothing is uploaded over the server's.
  EXPECT_TRUE(contains(lines, "in step same.kdb"));
  EXPECT_TRUE(contains(lines, "conflict other.kdb"));
  EXPECT_FALSE(contains(lines, "upload other.kdb"));
  EXPECT_EQ(server.file("/Crypted/other.kdb")->first, "from the server");
  EXPECT_EQ(readFile(a->path("other.kdb")), "made here");
  // Different bytes with no base revision count as a conflict. The server's copy, revision 1,
  // arrives under the conflict name, and nothing is uploaded.
  EXPECT_EQ(readFile(a->path("other (conflict r1).kdb")), "from the server");
  EXPECT_TRUE(a->record("same.kdb")->isSynchronized);
}

TEST_F(FolderSyncTest, DeletionsAndRenamesOnEitherSide) {
  for (const char* name : {"gone.kdb", "edited.kdb", "moved.kdb", "dropped.kdb", "dropped-edited.kdb"}) {
    a->create(name, std::string("content of ") + name);
  }
  // local.kdb has no catalogue record, so no pass ever uploads it.
  writeFile(a->path("local.kdb"), "never in Dropbox");
  a->pass();
  ASSERT_TRUE(server.file("/Crypted/dropped-edited.kdb"));

  // Another device deletes two files and renames one; this one edited one of the deleted.
  server.remove("/Crypted/gone.kdb");
  server.remove("/Crypted/edited.kdb");
  a->save("edited.kdb", "edited here");
  server.move("/Crypted/moved.kdb", "/Crypted/renamed.kdb");
  // This device loses two files outside the list: one unchanged, one with edits.
  std::filesystem::remove(a->path("dropped.kdb"));
  a->save("dropped-edited.kdb", "edited, then deleted here");
  std::filesystem::remove(a->path("dropped-edited.kdb"));

  auto lines = a->pass();
  // A server deletion removes an unchanged local copy.
  EXPECT_TRUE(contains(lines, "delete local gone.kdb"));
  // A server deletion of a file changed here sends the local edit back up instead.
  EXPECT_TRUE(contains(lines, "upload edited.kdb (removed from the Dropbox folder, changed here)"));
  // A server rename appears as a deletion of the old name plus a download of the new one.
  EXPECT_TRUE(contains(lines, "delete local moved.kdb"));
  EXPECT_TRUE(contains(lines, "download renamed.kdb"));
  // A local deletion of an unchanged file is undone by downloading it again.
  EXPECT_TRUE(contains(lines, "download dropped.kdb"));
  // A local deletion of a file changed since the last sync is carried to the server.
  EXPECT_TRUE(contains(lines, "delete remote dropped-edited.kdb"));
  EXPECT_EQ(a->names(), (std::vector<std::string>{"dropped.kdb", "edited.kdb", "local.kdb", "renamed.kdb"}));
  EXPECT_EQ(readFile(a->path("renamed.kdb")), "content of moved.kdb");
  EXPECT_EQ(server.file("/Crypted/edited.kdb")->first, "edited here");
  EXPECT_FALSE(server.file("/Crypted/dropped-edited.kdb"));
  EXPECT_FALSE(server.file("/Crypted/local.kdb"));  // a local-only file never leaves
}

TEST_F(FolderSyncTest, OtherExtensionsSubfoldersAndHostileItemsAreIgnored) {
  server.write("/Crypted/notes.txt", "not a database");
  server.write("/Crypted/sub/deep.kdb", "in a subfolder");
  server.write("/Crypted/ok.kdbx", "fine");
  // These extra listing items fall outside the folder, climb out of it, are hidden, or contain a
  // control character. None of them may cause a download or a file.
  const char* hostile = R"({"extra_items": [
      {"path": "/Elsewhere/outside.kdb", "revision": 5, "is_dir": false},
      {"path": "/Crypted/../escape.kdb", "revision": 5, "is_dir": false},
      {"path": "/Crypted/.hidden.kdb", "revision": 5, "is_dir": false},
      {"path": "/Crypted/bad\u0001name.kdb", "revision": 5, "is_dir": false}]})";
  // server.fault injects the extra items into the folder listing answer.
  server.fault("GET", "/metadata/", hostile);
  auto lines = a->pass();
  // The .txt file, the file in the subfolder and every injected item are all skipped; only the
  // .kdbx file is downloaded.
  EXPECT_EQ(lines, (std::vector<std::string>{"download ok.kdbx (r1, New file detected or erase locally)",
                                             "downloaded ok.kdbx (r1)"}));
  EXPECT_EQ(a->names(), std::vector<std::string>{"ok.kdbx"});
  EXPECT_TRUE(a->hiddenLeftovers().empty());
  // The ".." item must not create a file beside the documents folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(a->docs.path()).parent_path() / "escape.kdb"));
}

TEST_F(FolderSyncTest, FailuresAndAnswersThatAreNoListingDecideNothing) {
  a->create("keep.kdb", "kept");
  a->create("fresh.kdb", "fresh");
  // Both files now have version 1 and base revision 1. The server then deletes keep.kdb and raises
  // fresh.kdb to r2, so a trusted listing would remove one and download the other.
  a->pass();
  server.remove("/Crypted/keep.kdb");
  server.write("/Crypted/fresh.kdb", "newer on the server");

  struct Case {
    const char* name;
    const char* method;
    const char* path;
    const char* fault;
  } cases[] = {
      {"folder answer without its items", "GET", "/metadata/", R"({"drop_contents": true})"},
      {"malformed listing", "GET", "/metadata/", R"({"malformed": true})"},
      {"listing refused", "GET", "/metadata/", R"({"status": 503})"},
      {"download cut short", "GET", "/files/", R"({"cut_after": 4})"},
      {"download refused", "GET", "/files/", R"({"status": 500})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case installs one fault, and that fault must not outlast the pass that follows it.
    server.fault(c.method, c.path, c.fault);
    if (std::string(c.path) == "/files/") {
      // The listing itself goes through; keep.kdb is deleted by it, so bring it back.
      server.write("/Crypted/keep.kdb", "kept");
    }
    a->pass();
    // An answer that is not a full listing, or a failed download, must leave fresh.kdb with its
    // content, version and base revision unchanged.
    EXPECT_EQ(readFile(a->path("fresh.kdb")), "fresh");
    EXPECT_EQ(a->record("fresh.kdb")->version, 1);
    EXPECT_EQ(a->record("fresh.kdb")->baseRevision, 1);
    // An incomplete listing never counts as a deletion, so keep.kdb must survive every case.
    EXPECT_TRUE(std::filesystem::exists(a->path("keep.kdb")));
    EXPECT_TRUE(a->hiddenLeftovers().empty());
  }
  // Without faults the next pass catches up.
  server.remove("/Crypted/keep.kdb");
  a->pass();
  EXPECT_EQ(readFile(a->path("fresh.kdb")), "newer on the server");
  EXPECT_FALSE(std::filesystem::exists(a->path("keep.kdb")));
}

TEST_F(FolderSyncTest, ADownloadCancelledByReleaseRecordsNothingAndLeavesNoFile) {
  a->create("a.kdb", "one");
  a->pass();
  server.write("/Crypted/a.kdb", "two");
  // The delay holds the download answer for 1.5 s, long enough for the sync to be destroyed while
  // it is still in progress.
  server.fault("GET", "/files/", R"({"delay": 1.5})");
  const size_t before = server.calls().size();
  a->sync->startPass();
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        auto calls = server.calls();
        // The wait lasts until at least two calls have come after the baseline and the last one is
        // the file's download.
        return calls.size() >= before + 2 && calls.back().method == "GET" &&
               calls.back().path == "/0/files/dropbox/Crypted/a.kdb";
      },
      10));
  runMainLoopFor(0.3);  // the answer has begun
  // Destroying the sync while the download is in progress must cancel it.
  a->sync.reset();
  // The loop runs past the 1.5 s delay, so a late answer would have arrived by now and been
  // written if the cancellation had not held.
  runMainLoopFor(2);
  EXPECT_EQ(readFile(a->path("a.kdb")), "one");
  EXPECT_EQ(a->record("a.kdb")->version, 1);
  EXPECT_EQ(a->record("a.kdb")->baseRevision, 1);
  EXPECT_TRUE(a->hiddenLeftovers().empty());
}

TEST_F(FolderSyncTest, FolderSettingChangesAndUnlinkingResetTheBookkeeping) {
  a->create("a.kdb", "A");
  a->pass();
  for (const char* refused : {"/", "", "Crypted", "/Crypted/../Other", "/./Crypted", "/Crypted//x", "/Crypted/"}) {
    SCOPED_TRACE(refused);
    // Each of these is refused: the root, an empty path, a missing leading slash, a dot or
    // double-dot part, an empty part, or a trailing slash.
    EXPECT_FALSE(DropboxFolderSync::validFolder(refused));
  }
  a->store.setString(kDropboxFolderKey, "/");
  // An invalid folder setting makes a pass do nothing except post a notice, and it deletes
  // nothing.
  EXPECT_TRUE(a->pass().empty());
  EXPECT_FALSE(a->listener.notices.empty());
  EXPECT_TRUE(std::filesystem::exists(a->path("a.kdb")));

  // Another folder: nothing known about the old one deletes anything; the
  // folder's own files arrive and this device's go up as new ones.
  server.write("/Other/b.kdb", "B");
  a->store.setString(kDropboxFolderKey, "/Other");
  auto lines = a->pass();
  EXPECT_TRUE(contains(lines, "download b.kdb"));
  // A file known only from the old folder counts as new in /Other, so it is uploaded rather than
  // deleted.
  EXPECT_TRUE(contains(lines, "upload a.kdb (new file)"));
  EXPECT_EQ(a->names(), (std::vector<std::string>{"a.kdb", "b.kdb"}));

  // After an unlink, a file missing from the folder is not taken for one deleted elsewhere.
  server.remove("/Other/b.kdb");
  session->unlink();
  // Unlinking clears the base revisions, so no record remembers having been on the server.
  EXPECT_FALSE(a->record("b.kdb")->baseRevision);
  DropboxRestClient login(session, server.configuration());
  RecordingDelegate delegate;
  login.setDelegate(&delegate);
  login.loginWithEmail(kEmail, platform::SecretText(kPassword));
  ASSERT_TRUE(runMainLoopUntil([&] { return !delegate.events.empty(); }));
  a->pass();
  // With no base revision, b.kdb's absence from the folder is not taken as a deletion elsewhere,
  // and the file stays.
  EXPECT_TRUE(std::filesystem::exists(a->path("b.kdb")));
}

TEST(FileCatalogue, BaseRevisionSurvivesARestartAndOlderCataloguesReadIt) {
  ScratchFolder folder;
  platform::UserDefaults store(folder.file("settings.plist"));
  {
    KFileList list(store);
    // The value 1 << 40 is too large for 32 bits, so reading it back shows the base revision is
    // stored as a full 64-bit value.
    list.objectForKey("kept.kdb", true)->baseRevision = int64_t{1} << 40;
    list.save();
  }
  // A catalogue written before the key existed: a synchronised record's base is its version.
  platform::PropertyListValue::Array records{
      platform::PropertyListValue::Dictionary{{"filename", "synced.kdb"}, {"version", int64_t{7}}, {"isSynchronized", true}},
      platform::PropertyListValue::Dictionary{{"filename", "pending.kdb"}, {"version", int64_t{7}}, {"isSynchronized", false}}};
  auto stored = store.arrayForKey(KFileList::kKFilesKey);
  ASSERT_TRUE(stored);
  // The older records are appended after the stored one, so the new record keeps its place in the
  // catalogue.
  records.insert(records.begin(), stored->begin(), stored->end());
  store.setArray(KFileList::kKFilesKey, records);
  KFileList again(store);
  EXPECT_EQ(again.objectForKey("kept.kdb", false)->baseRevision, int64_t{1} << 40);
  // An older record marked synchronised takes its version, 7, as its base revision.
  EXPECT_EQ(again.objectForKey("synced.kdb", false)->baseRevision, 7);
  // An older record with unsent changes gets no base revision, because its version may be ahead of
  // the server's.
  EXPECT_FALSE(again.objectForKey("pending.kdb", false)->baseRevision);
}

}  // namespace
}  // namespace corvane::test

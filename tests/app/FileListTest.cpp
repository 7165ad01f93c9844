// The file list: rows, the Dropbox marks, the forms for new files and renames, deletion.

#include <gmock/gmock.h>

#include "AppHarness.h"
#include "app/FileViewController.h"
#include "app/MainViewController.h"
#include "app/NewLocalFileViewController.h"
#include "app/RenameFileViewController.h"
#include "platform/DateFormatter.h"
#include "core/KdbReader.h"
#include "platform/FileSystem.h"
#include "platform/NamedException.h"
#include "platform/SecretText.h"

namespace corvane::apptest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Element = platform::ScreenLayout::Element;

// Drives the file list screen of the launched app through AppHarness. It checks which files are
// listed and how, the Dropbox marks while a FakeSync reports itself linked, the action sheet, and
// the new-file and rename forms. It also checks what creating, overwriting, renaming, deleting and
// handing over files do on disk and in the file records. FileList supplies the shared helpers.
// rows() keeps only the row elements of the current layout. launchLinked() returns a raw pointer
// to its FakeSync, so tests can read and change it after it is handed to launch(). FileChanges
// adds fillForm() and opens() for the tests that write files and read them back.
class FileList : public AppHarness {
 protected:
  FileViewController& list() { return *delegate().mainView()->fileView(); }
  std::vector<Element> rows() {
    std::vector<Element> out;
    for (auto& e : driver().layout().content)
      if (e.kind == Element::Kind::Row) out.push_back(e);
    return out;
  }
  // Returns the raw pointer so the test can keep inspecting and changing the sync after the
  // unique_ptr is moved into launch().
  FakeSync* launchLinked() {
    auto sync = std::make_unique<FakeSync>();
    sync->linked = true;
    FakeSync* raw = sync.get();
    launch(std::move(sync));
    return raw;
  }
};

// Only names ending in .kdb or .kdbx, in any case, are listed: no hidden file, no folder, no bare
// "kdb" and no ".key" file. Rows are sorted ignoring case, the ending is dropped only when it is
// lower case, and row shades alternate, starting at 1.0.
TEST_F(FileList, ListsDatabaseFilesByNameWithTheirDates) {
  for (const char* name : {"b.kdbx", "A.kdb", "c.KDB", ".hidden.kdb", "notes.txt", "kdb", "d.kdb.key"}) addFile(name);
  std::filesystem::create_directory(documents() / "folder");
  launch();
  std::vector<std::string> titles;
  for (const auto& r : rows()) titles.push_back(r.text);
  EXPECT_THAT(titles, ElementsAre("A", "b", "c.KDB")) << "sorted ignoring case; the ending comes off only as .kdb/.kdbx";
  auto shown = rows();
  EXPECT_EQ(shown[0].imageName, "document.png");
  EXPECT_EQ(shown[2].imageName, "unknown.png") << "an upper-case ending is listed, with the unknown icon";
  EXPECT_EQ(shown[0].badgeImageName, "") << "no marks without Dropbox";
  auto modified = platform::FileSystem::attributesOfItem((documents() / "A.kdb").string())->modificationDate;
  // The expected detail is taken from the file system's modification time at run time, formatted
  // as yyyy-MM-dd HH:mm, so the check does not depend on when the test runs.
  EXPECT_EQ(shown[0].detail, platform::DateFormatter("yyyy-MM-dd HH:mm").stringFromDate(modified));
  EXPECT_EQ(shown[0].shade, 1.0);
  EXPECT_EQ(shown[1].shade, FileViewController::kEvenRowShade);
}

// While linked and empty, the list shows one unselectable information row in place of files. After
// a refresh, the marks follow the stored records: no flags gives the plain icon, and isDropbox
// gives the Dropbox icon with "ok" when synchronized and "close" otherwise. Unlinking removes
// every mark at the next reload, although the records keep their flags.
TEST_F(FileList, DropboxMarksAndTheInformationRowOnlyWhileLinked) {
  FakeSync* sync = launchLinked();
  auto info = rows();
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].text, "No file found !");
  EXPECT_EQ(info[0].detail, "Look at the folder /Crypted in your Dropbox and copy your .kdb(x) in it");
  EXPECT_FALSE(info[0].isSelectable()) << "the information row opens nothing";

  addFile("synced.kdb");
  addFile("waiting.kdbx");
  addFile("local.kdb");
  delegate().refresh();
  // The launch refresh and this explicit one each start a pass, hence at least two.
  EXPECT_THAT(sync->found, ::testing::IsSupersetOf({"synced.kdb", "waiting.kdbx", "local.kdb"}));
  EXPECT_GE(sync->passes, 2) << "every refresh starts a pass";
  FileManager& files = delegate().fileManager();
  auto synced = files._kfiles().objectForKey("synced.kdb", false);
  synced->isDropbox = synced->isSynchronized = true;
  files._kfiles().objectForKey("waiting.kdbx", false)->isDropbox = true;
  list().reloadFiles();
  auto shown = rows();
  // Rows come back sorted as local, synced, waiting, so index 1 is the synchronized record and
  // index 2 the one still waiting.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "local");
  EXPECT_EQ(shown[0].imageName, "document.png");
  EXPECT_EQ(shown[0].badgeImageName, "");
  EXPECT_EQ(shown[1].imageName, "dropbox_icon.png");
  EXPECT_EQ(shown[1].badgeImageName, "ok.png");
  EXPECT_EQ(shown[2].badgeImageName, "close.png");

  sync->linked = false;
  list().reloadFiles();
  for (const auto& r : rows()) {
    EXPECT_EQ(r.badgeImageName, "");
    EXPECT_EQ(r.imageName, "document.png");
  }
}

// Cancel must drop the prompt, so a second tap builds a new password view, which is compared by
// pointer with the first.
TEST_F(FileList, OpeningPresentsAFreshPromptEachTime) {
  addFile("alpha.kdb");
  launch();
  driver().tap("alpha");
  ASSERT_TRUE(driver().waitFor("Open"));
  auto first = delegate().passwordView();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title(), "Password of File alpha.kdb");
  driver().tap("Cancel");
  ASSERT_TRUE(driver().waitUntilGone("Open"));
  EXPECT_FALSE(delegate().isShowingDatabase());
  driver().tap("alpha");
  ASSERT_TRUE(driver().waitFor("Open")) << driver().screen();
  EXPECT_NE(delegate().passwordView(), first);
}

// Without a working link, choosing "Link with Dropbox" only posts the kDropboxUnavailable notice.
TEST_F(FileList, ActionSheetOffersItsChoicesAndLinkingWithoutDropboxSaysSo) {
  launch();
  driver().tap("+");
  auto sheet = driver().layout().dialog;
  ASSERT_TRUE(sheet);
  EXPECT_THAT(sheet->buttons, ElementsAre("New KDB 1.0 File", "Link with Dropbox", "Upload From Desktop",
                                          "Transfer Screen", "Cancel"));
  driver().choose("Link with Dropbox");
  EXPECT_EQ(delegate().lastNotice(), FileViewController::kDropboxUnavailable);
}

// One row of the new-file form table: the three typed field values and the alert message expected.
struct FormCase {
  const char* name;
  const char* password;
  const char* retype;
  const char* message;  // the alert; empty when the form closes
};

class NewFileForm : public FileList, public ::testing::WithParamInterface<FormCase> {};

// For every refused form, the alert's first button leads back to the form. "taken.kdb" keeps its
// three bytes, and no other file appears in documents; names starting with "." are not counted.
TEST_P(NewFileForm, RefusesWhatCannotBecomeADatabase) {
  const FormCase& c = GetParam();
  addFile("taken.kdb", "old");
  launch();
  driver().tap("+").choose("New KDB 1.0 File");
  ASSERT_TRUE(driver().waitFor("New File"));
  driver().tap("File Name").type(c.name).tap("Password").type(c.password).tap("Retype Password").type(c.retype);
  driver().tap("Done");
  auto dialog = driver().layout().dialog;
  ASSERT_TRUE(dialog) << driver().screen();
  EXPECT_EQ(dialog->message, c.message);
  driver().choose(dialog->buttons.front());
  EXPECT_TRUE(driver().sees("New File")) << "the form stays for another try";
  EXPECT_EQ(test::readFile(documents() / "taken.kdb"), std::vector<uint8_t>({'o', 'l', 'd'}));
  auto names = platform::FileSystem::contentsOfDirectory(documents().string());
  ASSERT_TRUE(names);
  for (const auto& name : *names)
    EXPECT_TRUE(name == "taken.kdb" || name[0] == '.') << name << " was written";
}

// The rows in order are: an empty password, a mismatch, a slash in the name, a leading dot, and an
// existing name. Test names are the row indexes.
INSTANTIATE_TEST_SUITE_P(
    Table, NewFileForm,
    ::testing::Values(FormCase{"x", "", "", "Password cannot be empty"},
                      FormCase{"x", "one", "two", "Passwords don't match"},
                      FormCase{"a/b", "pw", "pw", "A file name cannot hold \"/\"."},
                      FormCase{".x", "pw", "pw", "A file name cannot start with \".\"."},
                      FormCase{"taken", "pw", "pw", "File already exsits. Do you want to overwrite it?"}),
    [](const auto& info) { return std::to_string(info.index); });

// newName adds the old ending unless the typed name already ends with it. "b" from "a.kdb" gives
// "b.kdb", but "b.kdb" from "a.kdbx" gives "b.kdb.kdbx".
TEST(RenameRule, KeepsTheOldNamesEnding) {
  struct Case {
    const char *from, *typed, *to;
  } cases[] = {{"a.kdb", "b", "b.kdb"},         {"a.kdbx", "b.kdb", "b.kdb.kdbx"}, {"a.kdb", "b.txt", "b.txt.kdb"},
               {"a.kdbx", "b.kdbx", "b.kdbx"}, {"a.kdb", "b.kdb", "b.kdb"}};
  for (const auto& c : cases) EXPECT_EQ(RenameFileViewController::newName(c.from, c.typed), c.to) << c.from << " " << c.typed;
}

// "b" would become "b.kdb", which exists, so the form is refused. Then a slash is refused. After
// both refusals, both files are still in place and the form is still open.
TEST_F(FileList, RenameRefusesATakenOrBadNameAndChangesNothing) {
  addFile("a.kdb");
  addFile("b.kdb");
  launch();
  driver().tap("Edit").tapAccessory("a");
  ASSERT_TRUE(driver().waitFor("New name of the file:"));
  EXPECT_EQ(driver().element("New name of the file:").kind, Element::Kind::Header);
  for (int i = 0; i < 5; ++i) driver().backspace();  // the field starts with "a.kdb" and has the focus
  driver().type("b").tap("OK");
  ASSERT_TRUE(driver().layout().dialog) << driver().screen();
  EXPECT_EQ(driver().layout().dialog->message, "File already exsits");
  driver().choose("OK");

  // One backspace removes the "b" left in the field from the refused try.
  driver().backspace().type("x/y").tap("OK");
  ASSERT_TRUE(driver().layout().dialog) << driver().screen();
  EXPECT_EQ(driver().layout().dialog->message, "A file name cannot hold \"/\".");
  driver().choose("OK");
  EXPECT_TRUE(driver().sees("Rename File"));
  EXPECT_TRUE(std::filesystem::exists(documents() / "a.kdb"));
  EXPECT_TRUE(std::filesystem::exists(documents() / "b.kdb"));

  driver().tap("Cancel");
  ASSERT_TRUE(driver().waitUntilGone("Rename File"));
}

}  // namespace
}  // namespace corvane::apptest

namespace corvane::apptest {
namespace {

// Adds helpers for the tests that create files and reopen them.
class FileChanges : public FileList {
 protected:
  // Leaves Done to the caller, so a test can set the form's switches first.
  void fillForm(const std::string& name, const std::string& password) {
    driver().tap("+").choose("New KDB 1.0 File");
    ASSERT_TRUE(driver().waitFor("New File"));
    driver().tap("File Name").type(name).tap("Password").type(password).tap("Retype Password").type(password);
  }
  // Clears the reader after a successful read, so later reads start with no database open. A wrong
  // password or unreadable file shows up as false through NamedException; any other exception
  // propagates.
  bool opens(const std::string& name, const std::string& password) {
    try {
      delegate().fileManager().readFile(name, platform::SecretText(password));
      delegate().fileManager().set_kdbReader(nullptr);
      return true;
    } catch (const NamedException&) {
      return false;
    }
  }
};

// Without a link, the Dropbox switch is disabled. Plain Done creates a KDB 1 file ending in .kdb,
// and the KDBX Format switch creates a KDBX 4 file ending in .kdbx. The non-ASCII password opens
// each file and a wrong one does not.
TEST_F(FileChanges, NewFilesInEitherFormatOpenWithTheirPassword) {
  struct Case {
    const char* typed;
    bool kdbx;
    const char* file;
    KdbFormat format;
  } cases[] = {{"Home", false, "Home.kdb", KdbFormat::Kdb1}, {"Work", true, "Work.kdbx", KdbFormat::Kdbx4}};
  launch();
  for (const auto& c : cases) {
    fillForm(c.typed, "pässword");
    EXPECT_FALSE(driver().element("Use Dropbox").enabled) << "Dropbox is chosen only while linked";
    if (c.kdbx) driver().tap("KDBX Format");
    driver().tap("Done");
    ASSERT_TRUE(driver().waitUntilGone("New File")) << driver().screen();
    EXPECT_TRUE(driver().sees(c.typed)) << "listed at once";
    ASSERT_TRUE(std::filesystem::exists(documents() / c.file));
    delegate().fileManager().readFile(c.file, platform::SecretText("pässword"));
    EXPECT_EQ(delegate().fileManager()._kdbReader()->format(), c.format) << "the KDBX choice creates KDBX 4";
    delegate().fileManager().set_kdbReader(nullptr);
    EXPECT_FALSE(opens(c.file, "wrong"));
  }
}

// Overwriting after the OK confirmation replaces the content, so only the second password opens
// the file. The stored version goes up by one, as for any local change.
TEST_F(FileChanges, OverwritingAFileReplacesItAsALocalChange) {
  launch();
  fillForm("Home", "first");
  driver().tap("Done");
  ASSERT_TRUE(driver().waitUntilGone("New File"));
  int64_t version = delegate().fileManager().getVersionForFilename("Home.kdb");
  fillForm("Home", "second");
  driver().tap("Done");
  ASSERT_TRUE(driver().layout().dialog);
  driver().choose("OK");
  ASSERT_TRUE(driver().waitUntilGone("New File")) << driver().screen();
  EXPECT_TRUE(opens("Home.kdb", "second"));
  EXPECT_FALSE(opens("Home.kdb", "first"));
  EXPECT_EQ(delegate().fileManager().getVersionForFilename("Home.kdb"), version + 1);
}

// While linked, the Use Dropbox switch starts on. The new file's record is marked isDropbox with
// version 0.
TEST_F(FileChanges, ANewDropboxFileIsMarkedForUpload) {
  launchLinked();
  fillForm("Shared", "pw");
  EXPECT_TRUE(driver().element("Use Dropbox").switchOn.value_or(false));
  driver().tap("Done");
  ASSERT_TRUE(driver().waitUntilGone("New File"));
  auto record = delegate().fileManager()._kfiles().objectForKey("Shared.kdb", false);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->isDropbox);
  EXPECT_EQ(record->version, 0) << "the next pass uploads it";
}

// The fixture is copied in after launch and picked up by refresh, and version 7 is set so the test
// can see it carried to the new name. Five backspaces clear "a.kdb" and Return submits. The ending
// is kept, and the sync is told "old>new".
TEST_F(FileChanges, RenameMovesTheFileAndItsRecord) {
  CORVANE_REQUIRE_FIXTURES();
  FakeSync* sync = launchLinked();
  std::filesystem::copy_file(test::fixturesDir() / "fkp-tree.kdb", documents() / "a.kdb");
  delegate().refresh();
  delegate().fileManager().setVersionForFilename("a.kdb", 7);
  driver().tap("Edit").tapAccessory("a");
  ASSERT_TRUE(driver().waitFor("New name of the file:"));
  for (int i = 0; i < 5; ++i) driver().backspace();
  driver().type("Renamed").pressReturn();
  ASSERT_TRUE(driver().waitUntilGone("New name of the file:")) << driver().screen();
  EXPECT_FALSE(std::filesystem::exists(documents() / "a.kdb"));
  EXPECT_TRUE(opens("Renamed.kdb", "Kdb1-Tree!"));
  EXPECT_EQ(delegate().fileManager().getVersionForFilename("Renamed.kdb"), 7) << "the record moved with the file";
  EXPECT_THAT(sync->renamed, ElementsAre("a.kdb>Renamed.kdb"));
  EXPECT_TRUE(driver().sees("Renamed"));
}

// A local file is deleted at once. A Dropbox file stays on disk, is reported to the sync as
// deleted and is hidden. The hiding must survive TearDown and a relaunch with a new linked sync,
// after which only the information row shows.
TEST_F(FileChanges, DeletingRemovesALocalFileAndHidesADropboxFileForGood) {
  addFile("local.kdb");
  addFile("shared.kdb");
  FakeSync* sync = launchLinked();
  auto shared = delegate().fileManager()._kfiles().objectForKey("shared.kdb", true);
  shared->isDropbox = true;
  // The isDropbox flag is saved to the record store before the deletion, so the app acts on a
  // stored Dropbox record.
  delegate().fileManager()._kfiles().save();
  driver().tap("Edit").remove("local");
  EXPECT_FALSE(std::filesystem::exists(documents() / "local.kdb"));
  driver().remove("shared");
  EXPECT_TRUE(std::filesystem::exists(documents() / "shared.kdb")) << "kept until Dropbox confirms";
  EXPECT_THAT(sync->deleted, ElementsAre("shared.kdb"));
  EXPECT_FALSE(driver().sees("shared"));

  TearDown();
  auto again = std::make_unique<FakeSync>();
  again->linked = true;
  launch(std::move(again));
  EXPECT_TRUE(driver().sees("No file found !")) << "still hidden after a restart: " << driver().screen();
}

TEST_F(FileChanges, AHandedOverFileIsCopiedAndReplacesOneOfItsName) {
  CORVANE_REQUIRE_FIXTURES();
  test::TempDir elsewhere;
  std::filesystem::copy_file(test::fixturesDir() / "fkp-tree.kdb", elsewhere.path() / "Tree.kdb");
  launch();
  ASSERT_TRUE(app().handOver("file://" + (elsewhere.path() / "Tree.kdb").string(), "test"));
  EXPECT_TRUE(driver().sees("Tree")) << "the list refreshed";
  EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / "Tree.kdb")) << "the source stays";
  EXPECT_EQ(test::readFile(documents() / "Tree.kdb"), test::readFile(elsewhere.path() / "Tree.kdb"));
  int64_t version = delegate().fileManager().getVersionForFilename("Tree.kdb");

  ASSERT_TRUE(app().handOver((elsewhere.path() / "Tree.kdb").string(), "test"));
  EXPECT_EQ(delegate().fileManager().getVersionForFilename("Tree.kdb"), version + 1) << "a replacement is a local change";
  EXPECT_FALSE(std::filesystem::exists(documents() / "Inbox"));

  test::writeFile(elsewhere.path() / "notes.txt", {'h', 'i'});
  EXPECT_FALSE(app().handOver((elsewhere.path() / "notes.txt").string(), "test"));
  EXPECT_THAT(delegate().lastNotice(), HasSubstr("Cannot import notes.txt"));
  EXPECT_FALSE(std::filesystem::exists(documents() / "notes.txt"));
}

}  // namespace
}  // namespace corvane::apptest

// The file list: rows, the Dropbox marks, the forms for new files and renames, deletion.

#include <gmock/gmock.h>

#include "AppHarness.h"
#include "app/FileViewController.h"
#include "app/MainViewController.h"
#include "app/NewLocalFileViewController.h"
#include "app/RenameFileViewController.h"
#include "platform/DateFormatter.h"
#include "platform/FileSystem.h"

namespace corvane::apptest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Element = platform::ScreenLayout::Element;

class FileList : public AppHarness {
 protected:
  FileViewController& list() { return *delegate().mainView()->fileView(); }
  std::vector<Element> rows() {
    std::vector<Element> out;
    for (auto& e : driver().layout().content)
      if (e.kind == Element::Kind::Row) out.push_back(e);
    return out;
  }
  FakeSync* launchLinked() {
    auto sync = std::make_unique<FakeSync>();
    sync->linked = true;
    FakeSync* raw = sync.get();
    launch(std::move(sync));
    return raw;
  }
};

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
  EXPECT_EQ(shown[0].detail, platform::DateFormatter("yyyy-MM-dd HH:mm").stringFromDate(modified));
  EXPECT_EQ(shown[0].shade, 1.0);
  EXPECT_EQ(shown[1].shade, FileViewController::kEvenRowShade);
}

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
  EXPECT_THAT(sync->found, ::testing::IsSupersetOf({"synced.kdb", "waiting.kdbx", "local.kdb"}));
  EXPECT_GE(sync->passes, 2) << "every refresh starts a pass";
  FileManager& files = delegate().fileManager();
  auto synced = files._kfiles().objectForKey("synced.kdb", false);
  synced->isDropbox = synced->isSynchronized = true;
  files._kfiles().objectForKey("waiting.kdbx", false)->isDropbox = true;
  list().reloadFiles();
  auto shown = rows();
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

struct FormCase {
  const char* name;
  const char* password;
  const char* retype;
  const char* message;  // the alert; empty when the form closes
};

class NewFileForm : public FileList, public ::testing::WithParamInterface<FormCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Table, NewFileForm,
    ::testing::Values(FormCase{"x", "", "", "Password cannot be empty"},
                      FormCase{"x", "one", "two", "Passwords don't match"},
                      FormCase{"a/b", "pw", "pw", "A file name cannot hold \"/\"."},
                      FormCase{".x", "pw", "pw", "A file name cannot start with \".\"."},
                      FormCase{"taken", "pw", "pw", "File already exsits. Do you want to overwrite it?"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(RenameRule, KeepsTheOldNamesEnding) {
  struct Case {
    const char *from, *typed, *to;
  } cases[] = {{"a.kdb", "b", "b.kdb"},         {"a.kdbx", "b.kdb", "b.kdb.kdbx"}, {"a.kdb", "b.txt", "b.txt.kdb"},
               {"a.kdbx", "b.kdbx", "b.kdbx"}, {"a.kdb", "b.kdb", "b.kdb"}};
  for (const auto& c : cases) EXPECT_EQ(RenameFileViewController::newName(c.from, c.typed), c.to) << c.from << " " << c.typed;
}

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

// Browsing an open database: the tabs, the group screens' sections and order,
// edit mode and when it saves, deleting groups and entries, and the entry
// screen (bullets, reveal, copy, web address).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/EntryViewController.h"
#include "app/GroupViewController.h"
#include "app/KdbViewController.h"
#include "ScreenTestSupport.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Kind = platform::ScreenLayout::Element::Kind;

// Reads headers and rows out of the driver's current layout, and counts saves through the file's
// version.
class BrowsingTest : public testing::ScreenTest {
 protected:
  std::vector<std::string> headers() {
    std::vector<std::string> out;
    // Keeps Header elements only, in screen order.
    for (const auto& e : driver_.layout().content)
      if (e.kind == Kind::Header) out.push_back(e.text);
    return out;
  }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const auto& e : driver_.layout().content)
      if (e.kind == Kind::Row) out.push_back(e.text);
    return out;
  }
  // The file manager's version for the file serves as a save count: the tests below expect one
  // more after each successful save.
  int64_t saves(const std::string& name) { return navigator_->fileManager().getVersionForFilename(name); }
};

TEST_F(BrowsingTest, Kdb1RootShowsGroupsOnlyAndTheFileName) {
  addFixture("fkp-tree.kdb");
  openDirectly("fkp-tree.kdb", "Kdb1-Tree!");
  // A KDB1 file is titled with its file name without the extension.
  EXPECT_EQ(driver_.layout().navigationBar->title, "fkp-tree");
  EXPECT_THAT(headers(), ElementsAre("Groups"));
  // Sorted ignoring case; the group without a name comes first.
  EXPECT_THAT(rows(), ElementsAre("", "Backup", "Banking", "Internet"));
  driver_.tap("Internet");
  EXPECT_THAT(headers(), ElementsAre("Groups", "Entries"));
  EXPECT_THAT(rows(), ElementsAre("Mail", "Shopping 🛒", "Google", "Ünïcødé Tïtlé 日本語 🔑"));
}

TEST_F(BrowsingTest, KdbxRootHasGroupsAndEntriesWithPlaceholders) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  // A KDBX root is titled "Database" instead, and it lists groups and entries together.
  EXPECT_EQ(driver_.layout().navigationBar->title, "Database");
  EXPECT_THAT(headers(), ElementsAre("Groups", "Entries"));
  EXPECT_THAT(rows(), ElementsAre("Banking ¥€$", "Documents", "Emoji 😀 Group", "Internet", "Recycle Bin", "空のグループ",
                                  "Root-level entry", "Timestamp with fraction"));
  driver_.tap("空のグループ");
  // An empty group shows placeholder rows that are dimmed and cannot be selected; even in edit
  // mode they have no delete control.
  auto placeholder = driver_.element("No Child Groups");
  EXPECT_FALSE(placeholder.isSelectable());
  EXPECT_TRUE(placeholder.dimmed);
  EXPECT_FALSE(driver_.element("No Entries").isSelectable());
  driver_.tap("Edit");
  EXPECT_FALSE(driver_.element("No Entries").remove) << "placeholders cannot be deleted";
}

TEST_F(BrowsingTest, LeavingEditModeSavesOnlyAfterAChange) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  int64_t before = saves("pkp-full.kdbx");
  driver_.tap("Edit");
  // Edit mode hides the back button.
  EXPECT_FALSE(driver_.layout().navigationBar->back.has_value());
  driver_.tap("Done");
  // settle() lets the save run before the version is checked.
  ASSERT_TRUE(settle());
  EXPECT_EQ(saves("pkp-full.kdbx"), before) << "no change, no save";

  // Removing an entry in edit mode is the change that Done then saves.
  driver_.tap("Edit").remove("Timestamp with fraction").tap("Done");
  ASSERT_TRUE(settle());
  EXPECT_EQ(saves("pkp-full.kdbx"), before + 1);
  EXPECT_FALSE(navigator_->fileManager()._dirty());
  // Dropping the reader and reading the file again shows that the deletion reached the file, not
  // only the memory.
  navigator_->fileManager().set_kdbReader(nullptr);
  navigator_->fileManager().readFile("pkp-full.kdbx", platform::SecretText("Pkp-Full-2024"));
  navigator_->showKdb();
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("Timestamp with fraction")));
  EXPECT_THAT(driver_.screen(), HasSubstr("Root-level entry"));
}

TEST_F(BrowsingTest, DeletingAGroupAsksFirstAndKeepsTheLastKdb1Group) {
  navigator_->fileManager().newKdb3File("new.kdb", platform::SecretText("pw"), std::nullopt);
  openDirectly("new.kdb", "pw");
  std::vector<std::string> groups = rows();
  ASSERT_GE(groups.size(), 1u);
  driver_.tap("Edit");
  // The condition i + 1 < size stops before the last group, which is then removed separately and
  // refused.
  for (size_t i = 0; i + 1 < groups.size(); ++i) {
    driver_.remove(groups[i]);
    EXPECT_EQ(driver_.layout().dialog->title, "Deleting Group");
    driver_.choose("OK");
  }
  driver_.remove(groups.back());
  EXPECT_EQ(driver_.layout().dialog->title, "Error Deleting Group");
  EXPECT_EQ(driver_.layout().dialog->message, "Cannot delete the last group");
  driver_.choose("OK");
  EXPECT_THAT(rows(), ElementsAre(groups.back()));

  // Cancel keeps a group in a KDBX file too.
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  driver_.tap("Edit").remove("Documents").choose("Cancel");
  EXPECT_TRUE(driver_.sees("Documents"));
}

TEST_F(BrowsingTest, FailedSaveKeepsTheChangeForTheNextTry) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  int64_t before = saves("pkp-full.kdbx");
  {
    // Saves fail only while this object is in scope. The wait of up to 30 for the error dialog
    // runs inside the scope, so the save attempt happens while saves fail.
    testing::FailingSaves failing;
    driver_.tap("Edit").remove("Root-level entry").tap("Done");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return driver_.layout().dialog.has_value(); }, 30));
  }
  EXPECT_EQ(driver_.layout().dialog->message, "Error Saving File");
  driver_.choose("OK");
  // After the failure the file stays dirty and its version is unchanged.
  EXPECT_TRUE(navigator_->fileManager()._dirty());
  EXPECT_EQ(saves("pkp-full.kdbx"), before);
  EXPECT_FALSE(driver_.sees("Root-level entry")) << "the deletion stays in memory";
  // Edit and Done without a new change save here because the earlier change is still dirty, unlike
  // the clean round in LeavingEditModeSavesOnlyAfterAChange.
  driver_.tap("Edit").tap("Done");
  ASSERT_TRUE(settle());
  EXPECT_EQ(saves("pkp-full.kdbx"), before + 1);
  EXPECT_FALSE(navigator_->fileManager()._dirty());
}

TEST_F(BrowsingTest, EntryScreenShowsBulletsAndCopiesTheRealValues) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  driver_.tap("Banking ¥€$").tap("Bank");
  std::string screen = driver_.screen();
  EXPECT_THAT(screen, HasSubstr("kunde-4711"));
  // The username is shown in the clear, while the password appears only as bullets.
  EXPECT_THAT(screen, HasSubstr(EntryViewController::kBullets));
  EXPECT_THAT(screen, Not(HasSubstr("bank-v4-最终")));
  EXPECT_THAT(screen, HasSubstr("IBAN"));  // custom fields of KDBX entries
  EXPECT_THAT(screen, HasSubstr("Online banking"));
  EXPECT_THAT(screen, HasSubstr("Modification date: "));
  EXPECT_THAT(screen, Not(HasSubstr("Expiry date")));  // the entry does not expire

  // Copying the password flags the paste as a password, and the screen stays masked.
  driver_.tap("password").choose("Copy");
  EXPECT_EQ(navigator_->pasted, "bank-v4-最终");
  EXPECT_TRUE(navigator_->pastedAsPassword);
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("bank-v4-最终")));
  driver_.tap("username").choose("Copy");
  EXPECT_EQ(navigator_->pasted, "kunde-4711");
  EXPECT_FALSE(navigator_->pastedAsPassword);

  // The key icon toggles the reveal: the first tap shows the password and the second hides it.
  driver_.tap("30-key.png");
  EXPECT_THAT(driver_.screen(), HasSubstr("bank-v4-最终"));
  driver_.tap("30-key.png");
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("bank-v4-最终")));
}

TEST_F(BrowsingTest, WebAddressOffersToOpenItWithACopyFirst) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  driver_.tap("Internet").tap("GitHub").tap("website");
  ASSERT_TRUE(driver_.layout().dialog.has_value());
  EXPECT_THAT(driver_.layout().dialog->buttons,
              ElementsAre("Open URL", "Open URL w/ username", "Open URL w/ password", "Cancel"));
  // This choice opens the address and also copies the password.
  driver_.choose("Open URL w/ password");
  EXPECT_THAT(navigator_->opened, ElementsAre("https://github.com"));
  EXPECT_EQ(navigator_->pasted, "gh-ÄÖÜ-ß-1");
  // An entry without an address does nothing.
  driver_.goBack().goBack().tap("Root-level entry").tap("website");
  EXPECT_FALSE(driver_.layout().dialog.has_value());
}

TEST_F(BrowsingTest, DirectoryTabAsksBeforeClosing) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  driver_.tap("Internet");
  driver_.selectTab("Directory");
  EXPECT_EQ(driver_.layout().dialog->title, "Closing File");
  // "No" keeps the file open on the same screen; "Yes" shows the main view again, as the mainViews
  // count shows, and drops the reader.
  driver_.choose("No");
  EXPECT_EQ(driver_.layout().navigationBar->title, "Internet");
  EXPECT_EQ(navigator_->mainViews, 1);
  driver_.selectTab("Directory").choose("Yes");
  EXPECT_EQ(navigator_->mainViews, 2);
  EXPECT_EQ(navigator_->fileManager()._kdbReader(), nullptr);
}

}  // namespace
}  // namespace corvane

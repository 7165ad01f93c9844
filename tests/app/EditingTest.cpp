// Editing: adding entries and groups, renaming, editing an entry and changing
// the master password. Every change is read back twice: by reopening the file
// through the file manager and by keepassxc-cli.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/GroupViewController.h"
#include "core/KdbTree.h"
#include "ScreenTestSupport.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the database screens through a simulated UI to add entries and groups, rename them, edit
// an entry and change the master password, then checks that each change was saved. SetUp adds the
// fixture named by kFile and opens it with kPassword. Each test taps through the screens with
// driver_, waits for the save with settle(), and calls reopen() so its checks read the tree loaded
// again from the saved file. findEntry searches that reloaded tree, and expectPeerSees adds a
// keepassxc-cli check only when that tool is installed. The failure cases wrap the save in
// FailingSaves and expect the form and the in-memory change to survive.
constexpr const char* kFile = "pkp-full.kdbx";
constexpr const char* kPassword = "Pkp-Full-2024";

class EditingTest : public testing::ScreenTest {
 protected:
  // When the base SetUp has skipped the test, nothing is added or opened, and gtest then skips the
  // test body as well.
  void SetUp() override {
    testing::ScreenTest::SetUp();
    if (IsSkipped()) return;
    addFixture(kFile);
    openDirectly(kFile, kPassword);
  }
  // Closes the database and opens the saved file again.
  void reopen(const std::string& password = kPassword) {
    // The root view is detached and the reader cleared before readFile, so the tree the checks
    // inspect afterwards comes from this new read of the saved file.
    platform::Application::shared().window().setRootViewController(nullptr);
    navigator_->fileManager().set_kdbReader(nullptr);
    navigator_->fileManager().readFile(kFile, platform::SecretText(password));
    navigator_->showKdb();
  }
  // Searches depth-first, visiting a group's entries before its subgroups. If several entries
  // share the name, the last one visited is returned because found is overwritten each time.
  // Returns nullptr when no entry matches.
  KdbEntry* findEntry(const std::string& name) {
    KdbEntry* found = nullptr;
    // The lambda is held in a std::function so it can call itself, through the captured reference,
    // for each subgroup.
    std::function<void(KdbGroup&)> walk = [&](KdbGroup& g) {
      for (auto& e : g.getEntries())
        if (e->getEntryName() == name) found = e.get();
      for (auto& s : g.getSubGroups()) walk(*s);
    };
    walk(*navigator_->fileManager().tree()->getRoot());
    return found;
  }
  // Passes silently when keepassxc-cli is absent. Fails when the tool cannot read entryPath, a
  // group path joined by '/' such as "Internet/GitHub", and otherwise expects each text as a
  // substring of its output. The ASSERT ends only this helper, not the calling test.
  void expectPeerSees(const std::string& entryPath, const std::vector<std::string>& texts, const std::string& password = kPassword) {
    if (!testing::haveKeepassxc()) return;
    auto shown = testing::keepassxcShow(dataFile(kFile), password, entryPath);
    ASSERT_TRUE(shown.has_value()) << "keepassxc-cli cannot read " << entryPath;
    for (const std::string& text : texts) EXPECT_THAT(*shown, HasSubstr(text));
  }
};

// Return moves the focus from field to field, so the typed chain fills name, user name, password,
// retype and URL in that order. The mismatched retype is refused before anything is stored.
TEST_F(EditingTest, AddedEntryIsKeptAfterEditModeEnds) {
  driver_.tap("Edit").tapHeaderButton("Entries");
  EXPECT_EQ(driver_.layout().navigationBar->title, "Add Entry");
  driver_.type("Café login").pressReturn().type("marie").pressReturn().type("pw-1").pressReturn().type("pw-2").pressReturn();
  driver_.type("cafe.example").tapFieldUnder("Comment").type("first visit");
  driver_.tap("Done");
  EXPECT_EQ(driver_.layout().dialog->message, "Passwords don't match");
  // Back to the first password: "pw-1" becomes "pw-2".
  driver_.choose("OK").tap("User Name").pressReturn().backspace().type("2").tap("Done");
  EXPECT_TRUE(driver_.sees("Café login"));
  // This second Done ends edit mode, which is the step the test name ties the kept entry to.
  // settle() must succeed before the file is read back.
  driver_.tap("Done");
  ASSERT_TRUE(settle());

  reopen();
  KdbEntry* entry = findEntry("Café login");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->getUserName(), "marie");
  EXPECT_EQ(entry->getPassword().view(), "pw-2");
  EXPECT_EQ(entry->getURL(), "cafe.example");
  EXPECT_EQ(entry->getComments(), "first visit");
  // These are the values a new entry gets when the form leaves them alone: icon index 3, one
  // timestamp used for both creation and modification, and no expiry date.
  EXPECT_EQ(entry->getImage(), 3u);
  EXPECT_EQ(entry->getCreationDate(), entry->getModificationDate());
  EXPECT_FALSE(entry->getExpiryDate().has_value());
  expectPeerSees("Café login", {"marie", "pw-2", "cafe.example", "first visit"});
}

// The reserved-name check is case-sensitive. "Backup" is refused, while "backup" is accepted, and
// keepassxc-cli lists it as a group with a trailing slash.
TEST_F(EditingTest, NewGroupRefusesBackupOnlyInThatSpelling) {
  driver_.tap("Edit").tapHeaderButton("Groups").type("Backup").tap("Done");
  EXPECT_EQ(driver_.layout().dialog->message, "Group name is reserved");
  // Six backspaces remove the six letters of "Backup", which stay in the field after the alert.
  driver_.choose("OK").tapFieldUnder("Group Name").backspace().backspace().backspace().backspace().backspace().backspace();
  driver_.type("backup").tap("Done");
  driver_.tap("Done");
  ASSERT_TRUE(settle());
  reopen();
  EXPECT_TRUE(driver_.sees("backup"));
  if (testing::haveKeepassxc()) {
    auto listed = testing::keepassxcList(dataFile(kFile), kPassword);
    ASSERT_TRUE(listed.has_value()) << "keepassxc-cli cannot read the saved file";
    EXPECT_THAT(*listed, HasSubstr("backup/"));
  }
}

// Cancel on the rename form must leave the file manager clean. The entry and group renamed
// afterwards keep their new names after reopening, and keepassxc-cli still finds the entry's texts
// under its new name.
TEST_F(EditingTest, RenameAndCancel) {
  driver_.tap("Edit").tap("Documents");
  EXPECT_EQ(driver_.layout().navigationBar->title, "Change Name");
  driver_.tap("Cancel");
  EXPECT_FALSE(navigator_->fileManager()._dirty()) << "cancel changes nothing";
  // Typing appends to the current name, so "Root-level entry" becomes "Root-level entry (renamed)"
  // and "Documents" becomes "Documents 2024".
  driver_.tap("Root-level entry").tapFieldUnder("Entry Name").type(" (renamed)").tap("Done");
  driver_.tap("Documents").type(" 2024").tap("Done");
  EXPECT_TRUE(driver_.sees("Documents 2024"));
  driver_.tap("Done");
  ASSERT_TRUE(settle());
  reopen();
  EXPECT_NE(findEntry("Root-level entry (renamed)"), nullptr);
  EXPECT_TRUE(driver_.sees("Documents 2024"));
  expectPeerSees("Root-level entry (renamed)", {"root", "r00t"});
}

// Unlike group edit mode, the entry form writes the file on its own Done. After settle() the file
// manager is no longer dirty, and no second Done is needed.
TEST_F(EditingTest, EditedEntryIsSavedAtOnce) {
  driver_.tap("Internet").tap("GitHub").tap("Edit");
  EXPECT_EQ(driver_.layout().navigationBar->title, "GitHub");
  // Return from User Name moves to the password field, so the "!" goes there alone and the retype
  // no longer matches.
  driver_.tap("User Name").type("-2").pressReturn().type("!").tap("Done");
  EXPECT_EQ(driver_.layout().dialog->message, "Passwords don't match");
  driver_.choose("OK");
  EXPECT_FALSE(navigator_->fileManager()._dirty()) << "a refused form changes nothing";
  // The form keeps what was typed after the refusal. One more "!" typed two Returns further on
  // makes both passwords agree, so the saved password ends with a single "!".
  driver_.tapFieldUnder("Entry Fields").pressReturn().pressReturn().type("!").tap("Done");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(driver_.sees("octocat-2")) << "the entry screen shows the new values";
  EXPECT_FALSE(navigator_->fileManager()._dirty());
  reopen();
  KdbEntry* entry = findEntry("GitHub");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->getUserName(), "octocat-2");
  EXPECT_EQ(entry->getPassword().view(), "gh-ÄÖÜ-ß-1!");
  expectPeerSees("Internet/GitHub", {"octocat-2", "gh-ÄÖÜ-ß-1!"});
}

// FailingSaves lives only in the inner block, so only the first Done's save fails. The alert
// appears only after the run loop turns, so the wait for it sits inside the block, bounded by
// runUntil's limit of 30.
TEST_F(EditingTest, FailedEntrySaveKeepsTheFormAndTheChange) {
  driver_.tap("Internet").tap("GitHub").tap("Edit").tap("User Name").type("-x");
  {
    testing::FailingSaves failing;
    driver_.tap("Done");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return driver_.layout().dialog.has_value(); }, 30));
  }
  EXPECT_EQ(driver_.layout().dialog->message, "Error Saving File");
  driver_.choose("OK");
  EXPECT_EQ(driver_.element("User Name").value, "octocat-x") << "the form stays with what was typed";
  // The change stays in memory and marked dirty, so the next Done saves it without anything being
  // typed again.
  EXPECT_TRUE(navigator_->fileManager()._dirty());
  driver_.tap("Done");
  ASSERT_TRUE(settle());
  EXPECT_TRUE(driver_.sees("octocat-x"));
  reopen();
  EXPECT_EQ(findEntry("GitHub")->getUserName(), "octocat-x");
}

// The form checks for an empty password before comparing the two fields. Each alert is dismissed
// with OK before the fields are filled again.
TEST_F(EditingTest, ChangeOfMasterPassword) {
  driver_.selectTab("Settings");
  driver_.tap("Apply");
  EXPECT_EQ(driver_.layout().dialog->message, "Password cannot be empty");
  driver_.choose("OK").tap("New Master Password").type("new-pw").pressReturn().type("other").tap("Apply");
  EXPECT_EQ(driver_.layout().dialog->message, "Passwords don't match");
  driver_.choose("OK").tap("New Master Password").type("new-pw").tap("Retype Master Password").type("new-pw").tap("Apply");
  ASSERT_TRUE(settle());
  EXPECT_EQ(driver_.layout().dialog->message, "Password changed successfully");
  driver_.choose("OK");
  // matchesCompositeKey checks the key held in memory, which the lock prompt uses.
  // reopen("new-pw") then shows that the file on disk takes the new password as well.
  EXPECT_TRUE(navigator_->fileManager().matchesCompositeKey(platform::SecretText("new-pw")));
  reopen("new-pw");
  EXPECT_TRUE(driver_.sees("Internet"));
  expectPeerSees("Root-level entry", {"r00t"}, "new-pw");
}

// A failed save must leave both the key in memory and the file on the old password. The new
// password is refused, and reopen() succeeds with its default kPassword.
TEST_F(EditingTest, FailedChangeOfMasterPasswordKeepsTheOldOne) {
  driver_.selectTab("Settings").tap("New Master Password").type("new-pw").tap("Retype Master Password").type("new-pw");
  {
    testing::FailingSaves failing;
    driver_.tap("Apply");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return driver_.layout().dialog.has_value(); }, 30));
  }
  EXPECT_EQ(driver_.layout().dialog->message, "Error Saving File");
  // The lock prompt still takes the old password, and the file still opens with it.
  EXPECT_TRUE(navigator_->fileManager().matchesCompositeKey(platform::SecretText(kPassword)));
  EXPECT_FALSE(navigator_->fileManager().matchesCompositeKey(platform::SecretText("new-pw")));
  reopen();
  EXPECT_TRUE(driver_.sees("Internet"));
}

}  // namespace
}  // namespace corvane

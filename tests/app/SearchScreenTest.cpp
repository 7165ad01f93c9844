// The search tab over real files: what it lists, what typing finds, and that
// it follows deletions made in the group screens.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/EntrySearchViewController.h"
#include "app/KdbViewController.h"
#include "ScreenTestSupport.h"

namespace corvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class SearchScreenTest : public testing::ScreenTest {
 protected:
  EntrySearchViewController& searchView() {
    return static_cast<KdbViewController&>(*navigator_->kdbView).searchView();
  }
};

// pkp-full.kdbx: 15 entries, 2 of them in the recycle bin (one inside a group in it).
TEST_F(SearchScreenTest, ListsEveryEntryOutsideTheRecycleBin) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  driver_.selectTab("Search");
  std::string screen = driver_.screen();
  EXPECT_THAT(screen, HasSubstr("GitHub"));
  EXPECT_THAT(screen, HasSubstr("Old mailbox"));
  EXPECT_THAT(screen, Not(HasSubstr("Deleted entry")));
  EXPECT_THAT(screen, Not(HasSubstr("Inside old group")));
  EXPECT_EQ(searchView().index().entries().size(), 13u);
  // "Ünïcødé Tïtlé", "XML <special>..." and the nameless entry: non-ASCII or empty names go to "-".
  EXPECT_EQ(driver_.layout().sectionIndex.front(), "-");
}

TEST_F(SearchScreenTest, TypedTextFindsAccentedNamesButNotPasswords) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  driver_.selectTab("Search").tap("Search").type("UNICODE");
  EXPECT_TRUE(driver_.sees("Ünïcødé Tïtlé"));
  EXPECT_FALSE(driver_.sees("GitHub"));
  // "only-a-password" is the password of the nameless entry, and nothing else holds it.
  driver_.cancel().tap("Search").type("only-a-password");
  EXPECT_EQ(searchView().index().current().size(), 0u);
  // Ending the search shows the whole list again.
  driver_.cancel();
  EXPECT_TRUE(driver_.sees("GitHub"));
  EXPECT_EQ(searchView().index().current().size(), 13u);
}

// Deleting an entry in the group screen must not leave the search list or an
// entry screen pushed from it pointing at the freed entry.
TEST_F(SearchScreenTest, DeletionRefreshesTheListAndClosesTheEntryScreen) {
  addFixture("pkp-full.kdbx");
  openDirectly("pkp-full.kdbx", "Pkp-Full-2024");
  driver_.selectTab("Search").tap("Root-level entry");
  ASSERT_TRUE(driver_.sees("r00t") || driver_.sees("username"));
  driver_.selectTab("Passwords").tap("Edit").remove("Root-level entry").tap("Done");
  ASSERT_TRUE(settle());
  driver_.selectTab("Search");
  std::string screen = driver_.screen();
  EXPECT_THAT(screen, Not(HasSubstr("Root-level entry")));
  EXPECT_THAT(screen, HasSubstr("Timestamp with fraction")) << "the search list is shown again, not the entry";
  EXPECT_EQ(searchView().index().entries().size(), 12u);
}

}  // namespace
}  // namespace corvane

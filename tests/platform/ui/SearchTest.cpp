// The search bar and its controller over a list.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/Window.h"
#include "platform/ui/TestScreens.h"

namespace corvane::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A list of names with a search bar above it; the results show the names
// holding the search text.
class SearchScreen : public testing::ListScreen, public SearchControllerDelegate {
 public:
  // One unnamed section of three rows. With the case-sensitive substring test below, "ap" matches
  // apple and grape but not Banana, and "app" matches only apple.
  SearchScreen() : ListScreen("Search", {{"", {"apple", "Banana", "grape"}, ""}}) {
    // The screen is the controller's delegate and also the data source and delegate of the results
    // table. The list overrides below therefore tell the two tables apart by address.
    searchController.setDelegate(this);
    searchController.setSearchResultsDataSource(this);
    searchController.setSearchResultsDelegate(this);
  }
  void loadView() override {
    addSubview(searchBar);
    ListScreen::loadView();
  }
  // The results table counts the current matches. Any other table falls through to the plain
  // list's rows, so one object feeds both tables.
  size_t numberOfRows(TableView& table, size_t section) override {
    return &table == &searchController.searchResultsTableView() ? matches.size() : ListScreen::numberOfRows(table, section);
  }
  std::shared_ptr<TableViewCell> cellForRow(TableView& table, IndexPath p) override {
    // Results rows are built fresh on each call and prefixed with "found ", which the tests use to
    // tell result rows from list rows.
    if (&table != &searchController.searchResultsTableView()) return ListScreen::cellForRow(table, p);
    auto cell = std::make_shared<TableViewCell>();
    cell->setText("found " + matches[p.row]);
    return cell;
  }
  // Each call clears matches and rebuilds it from section 0 with std::string::find, so matching is
  // case-sensitive. Returning true asks the controller to reload the results table with the new
  // matches.
  bool shouldReloadTableForSearchString(SearchController&, const std::string& text) override {
    ++filters;
    matches.clear();
    for (const auto& name : sections()[0].rows)
      if (name.find(text) != std::string::npos) matches.push_back(name);
    return true;
  }
  void didEndSearch(SearchController&) override { ++ended; }

  // searchBar is declared before searchController, so it is constructed first. The controller's
  // initializer takes a reference to it and would otherwise see an unconstructed bar.
  SearchBar searchBar;
  SearchController searchController{searchBar};
  std::vector<std::string> matches;
  // Counters the tests read: filters counts filter calls and ended counts finished searches.
  int filters = 0;
  int ended = 0;
};

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_->searchBar.setPlaceholder("Search");
    app_.window().setRootViewController(screen_);
  }
  Application app_;
  HeadlessDriver driver_{app_};
  // Declared after app_ and driver_, so the screen is built after them and destroyed before them.
  std::shared_ptr<SearchScreen> screen_ = std::make_shared<SearchScreen>();
};

// With empty text the plain list stays visible under the active controller. After "ap" and then
// "p", grape drops out because "app" isn't in it, and filters ends at 2 after the two type calls.
TEST_F(SearchTest, TypingFiltersAndResultsCoverTheList) {
  driver_.tap("Search");
  EXPECT_TRUE(screen_->searchController.isActive());
  EXPECT_TRUE(driver_.sees("apple")) << "with no text the list stays visible";
  driver_.type("ap");
  EXPECT_THAT(driver_.screen(), HasSubstr("found apple"));
  EXPECT_THAT(driver_.screen(), HasSubstr("found grape"));
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("Banana")));
  driver_.type("p");
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("found grape")));
  EXPECT_EQ(screen_->filters, 2);
}

// Escape and the Cancel button both end the search, each adding one to ended. After Escape the bar
// is empty, the controller is inactive, and only the full list shows, with no result rows.
TEST_F(SearchTest, EndingTheSearchEmptiesTheBarAndShowsTheWholeList) {
  driver_.tap("Search").type("an");
  driver_.cancel();  // Escape ends the search
  EXPECT_FALSE(screen_->searchController.isActive());
  EXPECT_EQ(screen_->searchBar.text(), "");
  EXPECT_EQ(screen_->ended, 1);
  EXPECT_THAT(driver_.screen(), HasSubstr("Banana"));
  EXPECT_THAT(driver_.screen(), Not(HasSubstr("found")));

  driver_.tap("Search").type("x").tap("Cancel");
  EXPECT_EQ(screen_->ended, 2);
}

}  // namespace
}  // namespace corvane::platform

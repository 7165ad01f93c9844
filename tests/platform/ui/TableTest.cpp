// Tables: sections, rows, headers and footers, selection, edit mode, deletion
// and reloading.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/NamedException.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableHeaderView.h"
#include "platform/ui/Window.h"
#include "platform/ui/TestScreens.h"

namespace corvane::platform {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ListScreen;

// Each test builds a screen, makes it the window's root through show and drives it with the
// headless driver. The driver reads the rendered screen as text and throws std::runtime_error for
// taps, removals and buttons the screen does not allow.
class TableTest : public ::testing::Test {
 protected:
  void show(std::shared_ptr<ViewController> screen) { app_.window().setRootViewController(std::move(screen)); }
  Application app_;
  HeadlessDriver driver_{app_};
};

// Grouped style draws headers as "== name ==" and footers as "-- text --". The first section's
// empty footer gives no line at all. Each row is indented two spaces and ends in " >" from the
// disclosure indicator.
TEST_F(TableTest, ShowsSectionsWithHeadersFootersAndRowsInOrder) {
  auto list = std::make_shared<ListScreen>(
      "Settings", std::vector<ListScreen::Section>{{"Dropbox", {"Use Dropbox", "Directory"}, ""}, {"Security", {"Timeout"}, "Corvane v1"}},
      TableView::Style::Grouped);
  show(list);
  EXPECT_EQ(driver_.screen(),
            "  == Dropbox ==\n"
            "  Use Dropbox >\n"
            "  Directory >\n"
            "  == Security ==\n"
            "  Timeout >\n"
            "  -- Corvane v1 --\n");
}

// The table keeps the rows it last asked for. Changing the data source alone changes nothing on
// screen; only reloadData asks again, after which a.kdb is gone and section 0 has 2 rows.
TEST_F(TableTest, RowsAreAskedAgainOnlyAfterReload) {
  auto list = std::make_shared<ListScreen>("Files", std::vector<ListScreen::Section>{{"", {"a.kdb"}, ""}});
  show(list);
  ASSERT_TRUE(driver_.sees("a.kdb"));
  list->sections()[0].rows = {"b.kdb", "c.kdb"};
  EXPECT_TRUE(driver_.sees("a.kdb")) << "the table shows what it had until told to reload";
  list->tableView().reloadData();
  EXPECT_FALSE(driver_.sees("a.kdb"));
  EXPECT_TRUE(driver_.sees("b.kdb"));
  EXPECT_EQ(list->tableView().numberOfRows(0), 2u);
}

// Row 1 is made unselectable and dimmed, so tapping it throws and never reaches onSelect; only
// IndexPath{0, 0} is recorded. In edit mode taps throw until the table allows selection during
// editing.
TEST_F(TableTest, SelectionCallsTheDelegateButNotForUnselectableRowsOrDuringEditing) {
  struct Screen : ListScreen {
    Screen() : ListScreen("Groups", {{"Groups", {"Internet", "No Child Groups"}, ""}}) {}
    // Starts from the base cell and then changes only row 1, so row 0 keeps its disclosure
    // indicator.
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
      auto cell = ListScreen::cellForRow(t, p);
      if (p.row == 1) {
        cell->setSelectable(false);
        cell->setDimmed(true);
        cell->setAccessoryType(TableViewCell::Accessory::None);
      }
      return cell;
    }
  };
  auto list = std::make_shared<Screen>();
  std::vector<IndexPath> selected;
  list->onSelect = [&](IndexPath p) { selected.push_back(p); };
  show(list);

  driver_.tap("Internet");
  EXPECT_THROW(driver_.tap("No Child Groups"), std::runtime_error);
  EXPECT_THAT(driver_.screen(), HasSubstr("No Child Groups (dimmed)"));
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0], (IndexPath{0, 0}));

  list->setEditing(true, false);
  EXPECT_THROW(driver_.tap("Internet"), std::runtime_error);
  list->tableView().setAllowsSelectionDuringEditing(true);
  driver_.tap("Internet");
  EXPECT_EQ(selected.size(), 2u);
}

// deletable makes canEditRow true, but removal and the detail button still throw outside edit
// mode. In edit mode each row shows "(i)" and "(delete)". Tapping b.kdb's button reports row 1,
// and remove goes through commitDelete.
TEST_F(TableTest, EditModeOffersDeletionAndTheDetailButton) {
  auto list = std::make_shared<ListScreen>("Files", std::vector<ListScreen::Section>{{"", {"a.kdb", "b.kdb"}, ""}});
  list->deletable = true;
  std::vector<IndexPath> details;
  list->onAccessory = [&](IndexPath p) { details.push_back(p); };
  show(list);
  EXPECT_THROW(driver_.remove("a.kdb"), std::runtime_error) << "no deletion outside edit mode";
  EXPECT_THROW(driver_.tapAccessory("a.kdb"), std::runtime_error);

  list->setEditing(true, false);
  EXPECT_THAT(driver_.screen(), HasSubstr("a.kdb (i) (delete)"));
  driver_.tapAccessory("b.kdb");
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].row, 1u);

  driver_.remove("a.kdb");
  EXPECT_FALSE(driver_.sees("a.kdb"));
  EXPECT_TRUE(driver_.sees("b.kdb"));
}

// deleteRows compares the table with its data source. Row 0 and row 5 both throw NamedException
// while the source still lists two rows. Once the source drops to one row, deleting row 0 matches
// it and only b remains.
TEST_F(TableTest, DeletingRowsTheDataSourceStillHasIsAProgrammingError) {
  auto list = std::make_shared<ListScreen>("Files", std::vector<ListScreen::Section>{{"", {"a", "b"}, ""}});
  show(list);
  ASSERT_TRUE(driver_.sees("a"));
  EXPECT_THROW(list->tableView().deleteRows({{0, 0}}), NamedException);
  EXPECT_THROW(list->tableView().deleteRows({{0, 5}}), NamedException);
  list->sections()[0].rows = {"b"};
  list->tableView().deleteRows({{0, 0}});
  EXPECT_EQ(driver_.screen(), "  b >\n");
}

// Section 0 uses a custom header view whose button starts hidden, so tapping it throws. Once
// unhidden, the button draws as "[+]" and runs its action. The index titles render as an "Index:"
// line.
TEST_F(TableTest, HeaderViewsCarryAButtonShownOnDemandAndTheSideIndex) {
  struct Screen : ListScreen {
    Screen() : ListScreen("Root", {{"Groups", {"g"}, ""}, {"Entries", {"e"}, ""}}) {
      groupsHeader.button().setTitle("+");
      groupsHeader.button().setAction([this] { ++adds; });
    }
    TableHeaderView* viewForHeader(TableView&, size_t s) override { return s == 0 ? &groupsHeader : nullptr; }
    std::vector<std::string> sectionIndexTitles(TableView&) override { return {"G", "E"}; }
    TableHeaderView groupsHeader{"Groups"};
    int adds = 0;
  };
  auto list = std::make_shared<Screen>();
  show(list);
  EXPECT_THAT(driver_.screen(), HasSubstr("== Groups ==\n"));
  EXPECT_THROW(driver_.tapHeaderButton("Groups"), std::runtime_error);
  list->groupsHeader.button().setHidden(false);
  EXPECT_THAT(driver_.screen(), HasSubstr("== Groups == [+]"));
  driver_.tapHeaderButton("Groups");
  EXPECT_EQ(list->adds, 1);
  EXPECT_THAT(driver_.screen(), HasSubstr("Index: G E"));
}

// A Switch as accessory view: tapping the row flips it and runs its action, and the row shows
// "[off]" or "[on]". Once the switch is disabled, the tap throws and the switch stays on.
TEST_F(TableTest, SwitchRowToggles) {
  struct Screen : ListScreen {
    Screen() : ListScreen("Settings", {{"Dropbox", {"Use Dropbox"}, ""}}) {
      useDropbox.setAction([this] { ++toggles; });
    }
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
      auto cell = std::make_shared<TableViewCell>();
      cell->setText("Use Dropbox");
      // The cell is given the address of the screen's member switch, so every tap acts on the one
      // object the test checks.
      cell->setAccessoryView(&useDropbox);
      return cell;
    }
    Switch useDropbox;
    int toggles = 0;
  };
  auto list = std::make_shared<Screen>();
  show(list);
  EXPECT_THAT(driver_.screen(), HasSubstr("Use Dropbox [off]"));
  driver_.tap("Use Dropbox");
  EXPECT_TRUE(list->useDropbox.isOn());
  EXPECT_EQ(list->toggles, 1);
  EXPECT_THAT(driver_.screen(), HasSubstr("Use Dropbox [on]"));
  list->useDropbox.setEnabled(false);
  EXPECT_THROW(driver_.tap("Use Dropbox"), std::runtime_error);
  EXPECT_TRUE(list->useDropbox.isOn());
}

// Subtitle style puts the detail after " | " and the badge in braces. A detail line count of 0
// shows up as wrapDetail, and the image name and shade are readable from the screen element.
TEST_F(TableTest, RowsShowDetailsBadgesAndShades) {
  struct Screen : ListScreen {
    Screen() : ListScreen("Files", {{"", {"x"}, ""}}) {}
    std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
      auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle);
      cell->setText("No file found !");
      cell->setDetailText("Look at the folder /Crypted in your Dropbox");
      cell->setDetailTextLines(0);
      cell->setImageName("http.png");
      cell->setBadgeImageName("ok.png");
      cell->setBackgroundShade(0.9);
      return cell;
    }
  };
  show(std::make_shared<Screen>());
  ScreenLayout::Element row = driver_.element("No file found !");
  EXPECT_EQ(row.imageName, "http.png");
  EXPECT_TRUE(row.wrapDetail);
  EXPECT_DOUBLE_EQ(row.shade, 0.9);
  EXPECT_THAT(driver_.screen(), HasSubstr("No file found ! | Look at the folder /Crypted in your Dropbox {ok.png}"));
}

}  // namespace
}  // namespace corvane::platform

/*
 * Feeds a plain table and the search controller's results table from one EntrySearchIndex.
 * refreshData rebuilds the index from the tree and reloads both tables, and every data-source
 * method reads the index's current sections and rows. Typing goes through
 * shouldReloadTableForSearchString, which filters the index or ends the filter, and ending a
 * search clears the filter and rebuilds. An entry-updated notification triggers the same rebuild.
 */
#include "app/EntrySearchViewController.h"

#include "app/EntryViewController.h"
#include "app/Navigator.h"
#include "app/AppNotifications.h"
#include "core/KdbTree.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace corvane {

// The controller is the search controller's delegate and also its results table's data source and
// delegate, so the same row methods serve both tables from index_.
EntrySearchViewController::EntrySearchViewController(Navigator& navigator, KdbTree& tree)
    : TableViewController(platform::TableView::Style::Plain), navigator_(navigator), tree_(tree) {
  setTitle(kTitle);
  searchBar_.setPlaceholder(kTitle);
  search_.setDelegate(this);
  search_.setSearchResultsDataSource(this);
  search_.setSearchResultsDelegate(this);
}

// The notification block captures this, so the observer is removed before the controller goes
// away.
EntrySearchViewController::~EntrySearchViewController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void EntrySearchViewController::loadView() {
  addSubview(searchBar_);
  TableViewController::loadView();
}

void EntrySearchViewController::viewDidLoad() {
  // Edits made on other screens post this notification; rebuild reapplies a running filter, so the
  // results stay current while searching.
  platform::NotificationCenter::defaultCenter().addObserver(this, kEntryUpdatedNotification, nullptr,
                                                            [this](const platform::Notification&) { refreshData(); });
  refreshData();
}

void EntrySearchViewController::refreshData() {
  index_.rebuild(tree_);
  reloadTables();
}

void EntrySearchViewController::reloadTables() {
  tableView().reloadData();
  search_.searchResultsTableView().reloadData();
}

size_t EntrySearchViewController::numberOfRows(platform::TableView&, size_t section) {
  const auto& sections = index_.sections();
  // A section past the index's list gets zero rows rather than an out-of-range read.
  return section < sections.size() ? sections[section].count : 0;
}

std::optional<std::string> EntrySearchViewController::titleForHeader(platform::TableView&, size_t section) {
  const auto& sections = index_.sections();
  if (section >= sections.size()) return std::nullopt;
  return sections[section].title;
}

KdbEntry* EntrySearchViewController::entryAt(platform::IndexPath p) const {
  return index_.entryAt(p.section, p.row);
}

std::shared_ptr<platform::TableViewCell> EntrySearchViewController::cellForRow(platform::TableView&, platform::IndexPath p) {
  using Cell = platform::TableViewCell;
  auto cell = std::make_shared<Cell>(Cell::Style::Subtitle);
  KdbEntry* entry = entryAt(p);
  // The index returns null for a row outside its sections; an empty cell is returned then.
  if (!entry) return cell;
  cell->setText(entry->getEntryName().value_or(std::string()));
  cell->setDetailText(entry->getUserName().value_or(std::string()));
  cell->setImageName(navigator_.loadImage(entry->getImage()).value_or(std::string()));
  cell->setAccessoryType(Cell::Accessory::DisclosureIndicator);
  return cell;
}

void EntrySearchViewController::didSelectRow(platform::TableView&, platform::IndexPath p) {
  KdbEntry* entry = entryAt(p);
  platform::NavigationController* nav = navigationController();
  if (!entry || !nav) return;
  // The entry screen gets the entry by reference and watches for its deletion itself.
  nav->pushViewController(std::make_shared<EntryViewController>(navigator_, tree_, *entry), true);
}

bool EntrySearchViewController::shouldReloadTableForSearchString(platform::SearchController&, const std::string& text) {
  // While the bar is empty the whole list shows, not the (empty) results.
  if (text.empty()) {
    // Only the main table is reloaded here; returning true in both branches asks the search
    // controller to reload its results table.
    index_.endFilter();
    tableView().reloadData();
  } else {
    index_.filter(text);
  }
  return true;
}

void EntrySearchViewController::didEndSearch(platform::SearchController&) {
  // The filter is cleared before refreshData, so the rebuild does not reapply the old text, and
  // both tables show the full list.
  index_.endFilter();
  refreshData();
}

}  // namespace corvane

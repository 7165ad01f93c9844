#pragma once

#include <memory>

#include "app/EntrySearchIndex.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableViewController.h"

namespace corvane {

class KdbTree;
class Navigator;

// The search tab: every entry outside the recycle bin, alphabetically, in
// sections by first letter with a side index; typing in the search bar keeps
// the entries whose name, user name or comments hold the text, ignoring case
// and diacritics. The list is rebuilt whenever entries change.
class EntrySearchViewController : public platform::TableViewController, public platform::SearchControllerDelegate {
 public:
  static constexpr const char* kTitle = "Search";

  EntrySearchViewController(Navigator& navigator, KdbTree& tree);
  ~EntrySearchViewController() override;

  const EntrySearchIndex& index() const { return index_; }
  platform::SearchController& searchController() { return search_; }
  // Collects and sorts the entries again; a running search is applied anew.
  void refreshData();

  void loadView() override;
  void viewDidLoad() override;

  size_t numberOfSections(platform::TableView&) override { return index_.sections().size(); }
  size_t numberOfRows(platform::TableView&, size_t section) override;
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t section) override;
  std::vector<std::string> sectionIndexTitles(platform::TableView&) override { return index_.indexTitles(); }
  void didSelectRow(platform::TableView&, platform::IndexPath) override;

  bool shouldReloadTableForSearchString(platform::SearchController&, const std::string& text) override;
  void didEndSearch(platform::SearchController&) override;

 private:
  KdbEntry* entryAt(platform::IndexPath p) const;
  void reloadTables();

  Navigator& navigator_;
  KdbTree& tree_;
  EntrySearchIndex index_;
  platform::SearchBar searchBar_;
  platform::SearchController search_{searchBar_};
};

}  // namespace corvane

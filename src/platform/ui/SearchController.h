#pragma once

#include <string>

#include "platform/ui/TableView.h"

namespace corvane::platform {

class SearchBar;
class SearchController;

// Optional callbacks of a search controller.
class SearchControllerDelegate {
 public:
  virtual ~SearchControllerDelegate() = default;
  // The search text changed; true reloads the results table.
  virtual bool shouldReloadTableForSearchString(SearchController&, const std::string& /*text*/) { return true; }
  virtual void didBeginSearch(SearchController&) {}
  virtual void didEndSearch(SearchController&) {}
};

// Runs a search over a list: while it is active and the search bar holds text,
// a results table (with its own data source and delegate, usually the list's)
// covers the list. Ending the search empties the bar and uncovers the list.
class SearchController {
 public:
  explicit SearchController(SearchBar& searchBar);
  ~SearchController();
  SearchController(const SearchController&) = delete;
  SearchController& operator=(const SearchController&) = delete;

  SearchBar& searchBar() { return searchBar_; }
  TableView& searchResultsTableView() { return results_; }
  void setDelegate(SearchControllerDelegate* delegate) { delegate_ = delegate; }
  void setSearchResultsDataSource(TableViewDataSource* source) { results_.setDataSource(source); }
  void setSearchResultsDelegate(TableViewDelegate* delegate) { results_.setDelegate(delegate); }

  bool isActive() const { return active_; }
  void setActive(bool active);
  // Whether the results table is shown now.
  bool showsResults() const;

  // From the search bar.
  void searchTextChanged();

 private:
  SearchBar& searchBar_;
  TableView results_;
  SearchControllerDelegate* delegate_ = nullptr;
  bool active_ = false;
};

}  // namespace corvane::platform

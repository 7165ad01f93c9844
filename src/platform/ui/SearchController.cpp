/*
 * Links itself to its search bar both ways: the constructor registers it with the bar and the
 * destructor unregisters it. Activation changes and text changes drive the delegate callbacks and
 * reloads of the results table.
 */
#include "platform/ui/SearchController.h"

#include "platform/ui/SearchBar.h"

namespace corvane::platform {

SearchController::SearchController(SearchBar& searchBar) : searchBar_(searchBar) { searchBar_.setController(this); }

SearchController::~SearchController() { searchBar_.setController(nullptr); }

void SearchController::setActive(bool active) {
  // Repeating the current state does nothing, so each delegate callback fires once per real
  // change.
  if (active == active_) return;
  active_ = active;
  if (active) {
    if (delegate_) delegate_->didBeginSearch(*this);
    return;
  }
  // Ending the search clears the text and the focus before telling the delegate.
  searchBar_.setText({});
  searchBar_.resignFirstResponder();
  if (delegate_) delegate_->didEndSearch(*this);
}

bool SearchController::showsResults() const { return active_ && !searchBar_.text().empty(); }

void SearchController::searchTextChanged() {
  // Typing while inactive starts the search first; with no delegate, the results always reload.
  if (!active_) setActive(true);
  if (!delegate_ || delegate_->shouldReloadTableForSearchString(*this, searchBar_.text())) results_.reloadData();
}

}  // namespace corvane::platform

/*
 * Holds the search text and reports each change made by typing to the bound controller. Its layout
 * adds the field itself. While the controller is active, it also adds a Cancel button and the
 * Escape action. When results are shown, it adds the results table, which covers the rest of the
 * screen.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/ScreenLayout.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/Utf8.h"

namespace corvane::platform {

// Gives up the focus before going away, as every responder must.
SearchBar::~SearchBar() { resignIfFirst(); }

void SearchBar::insertText(std::string_view utf8Text) {
  // Non-printable input is dropped; if nothing remains, no change is reported.
  std::string clean = utf8::printable(utf8Text);
  if (clean.empty()) return;
  text_ += clean;
  changed();
}

void SearchBar::deleteBackward() {
  // Backspace on empty text reports no change.
  if (text_.empty()) return;
  utf8::dropLast(text_);
  changed();
}

void SearchBar::changed() {
  if (controller_) controller_->searchTextChanged();
}

// Taking the focus starts the search.
void SearchBar::didBecomeFirstResponder() {
  if (controller_) controller_->setActive(true);
}

void SearchBar::layout(ScreenLayout& screen) {
  ScreenLayout::Element e;
  e.kind = ScreenLayout::Element::Kind::SearchField;
  e.value = text_;
  e.placeholder = placeholder_;
  e.returnKey = "Search";
  e.focused = isFirstResponder();
  e.input = this;
  // A tap takes the focus, which activates the search through didBecomeFirstResponder.
  e.tap = [this] { becomeFirstResponder(); };
  screen.add(std::move(e));
  if (!controller_ || !controller_->isActive()) return;
  // The actions capture the controller pointer, which is valid only until the next event rebuilds
  // the layout.
  SearchController* controller = controller_;
  ScreenLayout::Element cancel;
  cancel.kind = ScreenLayout::Element::Kind::Button;
  cancel.text = kCancelTitle;
  cancel.tap = [controller] { controller->setActive(false); };
  screen.add(std::move(cancel));
  screen.cancelSearch = [controller] { controller->setActive(false); };
  if (controller->showsResults()) {
    controller->searchResultsTableView().layout(screen);
    // Tells the layout builder that the views after this one are hidden behind the results.
    screen.coverRest = true;
  }
}

}  // namespace corvane::platform

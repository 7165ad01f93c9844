/*
 * Turns a header or footer into one layout element with its title and image. The button's title
 * (or its image name when untitled), its state and its tap are added only while the button is
 * shown.
 */
#include "platform/ui/TableHeaderView.h"

namespace corvane::platform {

TableHeaderView::TableHeaderView(std::string title) : title_(std::move(title)) { button_.setHidden(true); }

void TableHeaderView::layoutAs(ScreenLayout& screen, ScreenLayout::Element::Kind kind) {
  ScreenLayout::Element e;
  e.kind = kind;
  e.text = title_;
  e.imageName = imageName_;
  if (!button_.isHidden()) {
    e.buttonTitle = button_.title().empty() ? button_.imageName() : button_.title();
    e.enabled = button_.isEnabled();
    e.tap = [this] { button_.tap(); };
  }
  screen.add(std::move(e));
}

}  // namespace corvane::platform

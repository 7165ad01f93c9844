/*
 * Turns a row into screen elements. A row with an editor lets the editor lay itself out and
 * relabels its first element with the row's text, image, shade and dimming. Otherwise the row
 * builds one Row element, with the accessory chosen by edit mode.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Switch.h"
#include "platform/ui/View.h"

namespace corvane::platform {

void TableViewCell::layout(ScreenLayout& screen, bool editing) const {
  if (editor_) {
    size_t first = screen.content.size();
    editor_->layout(screen);
    if (screen.content.size() > first) {
      ScreenLayout::Element& e = screen.content[first];
      e.text = text_;
      e.imageName = imageName_;
      e.shade = shade_;
      e.dimmed = dimmed_;
    }
    return;
  }
  ScreenLayout::Element e;
  e.kind = ScreenLayout::Element::Kind::Row;
  e.text = text_;
  e.detail = detailText_;
  e.detailBelow = style_ == Style::Default || style_ == Style::Subtitle;
  // A line count of 0 means wrap; any other count, including 1, does not.
  e.wrapDetail = detailTextLines_ == 0;
  e.imageName = imageName_;
  e.badgeImageName = badgeImageName_;
  e.accessory = editing ? editingAccessory_ : accessory_;
  e.shade = shade_;
  e.dimmed = dimmed_;
  if (switch_ && !switch_->isHidden()) {
    e.switchOn = switch_->isOn();
    e.enabled = switch_->isEnabled();
    Switch* control = switch_;
    // Only the raw pointer is captured, so whoever made the switch must keep it alive while this
    // layout is in use.
    e.tap = [control] { control->toggle(); };
  }
  screen.add(std::move(e));
}

}  // namespace corvane::platform

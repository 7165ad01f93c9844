/*
 * Shows the items as rows of one section, with a checkmark on the selected row. A tap on another
 * valid row moves the selection, redraws, and reports the new index with the caller's reference
 * number.
 */
#include "app/SelectionListViewController.h"

#include "platform/ui/TableViewCell.h"

namespace corvane {

SelectionListViewController::SelectionListViewController(std::string title, std::vector<std::string> items,
                                                         size_t selectedIndex, std::string subtitle, int reference,
                                                         SelectionListDelegate* delegate)
    : TableViewController(platform::TableView::Style::Grouped),
      items_(std::move(items)),
      selectedIndex_(selectedIndex),
      subtitle_(std::move(subtitle)),
      reference_(reference),
      delegate_(delegate) {
  setTitle(std::move(title));
}

std::shared_ptr<platform::TableViewCell> SelectionListViewController::cellForRow(platform::TableView&,
                                                                                 platform::IndexPath indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setText(items_[indexPath.row]);
  cell->setAccessoryType(indexPath.row == selectedIndex_ ? platform::TableViewCell::Accessory::Checkmark
                                                         : platform::TableViewCell::Accessory::None);
  return cell;
}

std::optional<std::string> SelectionListViewController::titleForHeader(platform::TableView&, size_t) {
  // An empty subtitle means no header at all.
  if (subtitle_.empty()) return std::nullopt;
  return subtitle_;
}

void SelectionListViewController::didSelectRow(platform::TableView& table, platform::IndexPath indexPath) {
  // Rows past the items, or a tap on the row already checked, change nothing and tell no one.
  if (indexPath.row >= items_.size() || indexPath.row == selectedIndex_) return;
  selectedIndex_ = indexPath.row;
  // The table is reloaded before the delegate hears, so the checkmark has already moved.
  table.reloadData();
  // The delegate may be null, and the reference lets one delegate tell several lists apart.
  if (delegate_) delegate_->selectedIndex(*this, selectedIndex_, reference_);
}

}  // namespace corvane

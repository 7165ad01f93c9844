/*
 * Caches the data source's sections, titles and cells in sections_, filled lazily by
 * loadIfNeeded() on the first query or layout after reloadData(). Queries and user actions read
 * that cache. deleteRows() trims it after checking the data source's new counts. layout() turns it
 * into screen elements and wires each row's taps back to selectRow(), tapAccessory() and
 * deleteRow(), which call the delegate or data source.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <map>

#include "platform/NamedException.h"
#include "platform/ui/TableHeaderView.h"

namespace corvane::platform {
namespace {
// Name and message of every exception deleteRows() throws.
constexpr const char* kInconsistency = "NSInternalInconsistencyException";
constexpr const char* kInvalidUpdate = "Invalid update: invalid number of rows";

// Builds a plain header or footer element that carries only text.
ScreenLayout::Element titled(ScreenLayout::Element::Kind kind, const std::string& text) {
  ScreenLayout::Element e;
  e.kind = kind;
  e.text = text;
  return e;
}
}  // namespace

void TableView::loadIfNeeded() {
  if (!needsReload_) return;
  // Cleared before asking, so a data source that queries the table while being asked reads the
  // partial cache instead of starting another load.
  needsReload_ = false;
  sections_.clear();
  indexTitles_.clear();
  // Without a data source the table stays empty until setDataSource() marks it for reload.
  if (!dataSource_) return;
  size_t count = dataSource_->numberOfSections(*this);
  sections_.resize(count);
  for (size_t s = 0; s < count; ++s) {
    Section& section = sections_[s];
    section.header = dataSource_->titleForHeader(*this, s);
    section.footer = dataSource_->titleForFooter(*this, s);
    size_t rows = dataSource_->numberOfRows(*this, s);
    for (size_t r = 0; r < rows; ++r) {
      auto cell = dataSource_->cellForRow(*this, {s, r});
      // A null cell becomes an empty default row, so every cached pointer is non-null, as layout()
      // dereferences them.
      section.cells.push_back(cell ? std::move(cell) : std::make_shared<TableViewCell>());
    }
  }
  indexTitles_ = dataSource_->sectionIndexTitles(*this);
}

size_t TableView::numberOfSections() {
  loadIfNeeded();
  return sections_.size();
}

size_t TableView::numberOfRows(size_t section) {
  loadIfNeeded();
  // An out-of-range section counts as empty rather than failing.
  return section < sections_.size() ? sections_[section].cells.size() : 0;
}

TableViewCell* TableView::cellForRow(IndexPath p) {
  loadIfNeeded();
  if (p.section >= sections_.size() || p.row >= sections_[p.section].cells.size()) return nullptr;
  return sections_[p.section].cells[p.row].get();
}

void TableView::deleteRows(const std::vector<IndexPath>& indexPaths) {
  if (needsReload_ || !dataSource_) return;  // the next showing asks for everything anyway
  std::map<size_t, std::vector<size_t>> bySection;
  for (const IndexPath& p : indexPaths) {
    // Every path must name a cached row; for example, row 4 of a 4-row section throws before
    // anything changes.
    if (p.section >= sections_.size() || p.row >= sections_[p.section].cells.size())
      throw NamedException(kInconsistency, kInvalidUpdate);
    bySection[p.section].push_back(p.row);
  }
  // Deleting rows never adds or removes sections, so the data source's section count must be
  // unchanged.
  if (dataSource_->numberOfSections(*this) != sections_.size()) throw NamedException(kInconsistency, kInvalidUpdate);
  for (auto& [section, rows] : bySection) {
    std::sort(rows.begin(), rows.end());
    // Duplicates count once: deleting rows {2, 2, 0} from 5 expects the data source to report 3.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (dataSource_->numberOfRows(*this, section) != sections_[section].cells.size() - rows.size())
      throw NamedException(kInconsistency, kInvalidUpdate);
  }
  // Cells are removed only after every check has passed, so a throw leaves the cache untouched.
  for (auto& [section, rows] : bySection) {
    auto& cells = sections_[section].cells;
    // Erasing from the highest row down keeps the smaller indices valid; rows {0, 2} remove index
    // 2, then index 0.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) cells.erase(cells.begin() + static_cast<long>(*it));
  }
}

void TableView::selectRow(IndexPath p) {
  TableViewCell* cell = cellForRow(p);
  if (!cell || !cell->isSelectable() || !delegate_) return;
  // In edit mode, selection also needs allowsSelectionDuringEditing.
  if (editing_ && !selectionDuringEditing_) return;
  delegate_->didSelectRow(*this, p);
}

void TableView::tapAccessory(IndexPath p) {
  TableViewCell* cell = cellForRow(p);
  if (!cell || !delegate_) return;
  // Only a detail-button accessory reaches the delegate, and in edit mode that is the editing
  // accessory.
  if ((editing_ ? cell->editingAccessoryType() : cell->accessoryType()) != TableViewCell::Accessory::DetailButton) return;
  delegate_->accessoryButtonTapped(*this, p);
}

void TableView::deleteRow(IndexPath p) {
  // The data source removes its row and is expected to call deleteRows(); this method does not
  // touch the cache itself.
  if (!editing_ || !cellForRow(p) || !dataSource_ || !dataSource_->canEditRow(*this, p)) return;
  dataSource_->commitDelete(*this, p);
}

void TableView::layout(ScreenLayout& screen) {
  using Kind = ScreenLayout::Element::Kind;
  loadIfNeeded();
  if (tableHeader_ && !tableHeader_->isHidden()) tableHeader_->layoutAs(screen, Kind::Header);
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& section = sections_[s];
    TableHeaderView* header = delegate_ ? delegate_->viewForHeader(*this, s) : nullptr;
    if (header && !header->isHidden()) {
      header->layoutAs(screen, Kind::Header);
    } else if (section.header && !section.header->empty()) {
      screen.add(titled(Kind::Header, *section.header));
    }
    for (size_t r = 0; r < section.cells.size(); ++r) {
      const TableViewCell& cell = *section.cells[r];
      // first marks where the cell's element starts; a cell that adds nothing gets no handlers.
      size_t first = screen.content.size();
      cell.layout(screen, editing_);
      if (screen.content.size() == first) continue;
      ScreenLayout::Element& e = screen.content[first];
      IndexPath p{s, r};
      // Mirrors selectRow()'s checks, so a tap is offered only when it would reach the delegate.
      bool selectable = cell.isSelectable() && delegate_ && (!editing_ || selectionDuringEditing_);
      // A tap the cell already set, such as a switch toggle or an editor's focus request, wins
      // over selection.
      if (!e.tap && selectable) e.tap = [this, p] { selectRow(p); };
      if (e.accessory == TableViewCell::Accessory::DetailButton) e.tapAccessory = [this, p] { tapAccessory(p); };
      // Delete handlers exist only in a layout made while editing, so leaving edit mode needs a
      // new layout to drop them.
      if (editing_ && dataSource_ && dataSource_->canEditRow(*this, p)) e.remove = [this, p] { deleteRow(p); };
    }
    TableHeaderView* footer = delegate_ ? delegate_->viewForFooter(*this, s) : nullptr;
    if (footer && !footer->isHidden()) {
      footer->layoutAs(screen, Kind::Footer);
    } else if (section.footer && !section.footer->empty()) {
      screen.add(titled(Kind::Footer, *section.footer));
    }
  }
  if (tableFooter_ && !tableFooter_->isHidden()) tableFooter_->layoutAs(screen, Kind::Footer);
  // An empty title list leaves screen.sectionIndex as it was.
  if (!indexTitles_.empty()) screen.sectionIndex = indexTitles_;
}

}  // namespace corvane::platform

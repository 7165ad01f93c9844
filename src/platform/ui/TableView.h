#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace corvane::platform {

class TableHeaderView;
class TableView;

// Where a table's rows come from.
class TableViewDataSource {
 public:
  virtual ~TableViewDataSource() = default;
  virtual size_t numberOfSections(TableView&) { return 1; }
  virtual size_t numberOfRows(TableView&, size_t section) = 0;
  virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath indexPath) = 0;
  virtual std::optional<std::string> titleForHeader(TableView&, size_t /*section*/) { return std::nullopt; }
  virtual std::optional<std::string> titleForFooter(TableView&, size_t /*section*/) { return std::nullopt; }
  // The side index: one title per section.
  virtual std::vector<std::string> sectionIndexTitles(TableView&) { return {}; }
  // In edit mode a row that can be edited offers deletion.
  virtual bool canEditRow(TableView&, IndexPath) { return false; }
  // The user deleted the row; the data source removes it and tells the table.
  virtual void commitDelete(TableView&, IndexPath) {}
};

// What a table's rows do.
class TableViewDelegate {
 public:
  virtual ~TableViewDelegate() = default;
  virtual void didSelectRow(TableView&, IndexPath) {}
  virtual void accessoryButtonTapped(TableView&, IndexPath) {}
  // A custom header or footer replaces the title (not owned).
  virtual TableHeaderView* viewForHeader(TableView&, size_t /*section*/) { return nullptr; }
  virtual TableHeaderView* viewForFooter(TableView&, size_t /*section*/) { return nullptr; }
};

// A list of rows in sections. Rows are asked from the data source when the
// table is first shown and again only after reloadData(); deleteRows() drops
// rows the data source has already removed.
class TableView : public View {
 public:
  enum class Style { Plain, Grouped };

  explicit TableView(Style style = Style::Plain) : style_(style) {}

  Style style() const { return style_; }
  void setDataSource(TableViewDataSource* source) { dataSource_ = source; reloadData(); }
  void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
  void setTableHeaderView(TableHeaderView* view) { tableHeader_ = view; }
  void setTableFooterView(TableHeaderView* view) { tableFooter_ = view; }

  bool isEditing() const { return editing_; }
  void setEditing(bool editing) { editing_ = editing; }
  bool allowsSelectionDuringEditing() const { return selectionDuringEditing_; }
  void setAllowsSelectionDuringEditing(bool allows) { selectionDuringEditing_ = allows; }

  // Asks the data source again before the table is next shown.
  void reloadData() { needsReload_ = true; }
  // Removes rows that the data source no longer has. Throws NamedException
  // "NSInternalInconsistencyException" when the data source's row counts do
  // not match the deletion.
  void deleteRows(const std::vector<IndexPath>& indexPaths);

  size_t numberOfSections();
  size_t numberOfRows(size_t section);
  // The row as shown, or none.
  TableViewCell* cellForRow(IndexPath indexPath);

  // What a user's actions do.
  void selectRow(IndexPath indexPath);
  void tapAccessory(IndexPath indexPath);
  void deleteRow(IndexPath indexPath);

  void layout(ScreenLayout& screen) override;

 private:
  struct Section {
    std::optional<std::string> header;
    std::optional<std::string> footer;
    std::vector<std::shared_ptr<TableViewCell>> cells;
  };
  void loadIfNeeded();

  Style style_;
  TableViewDataSource* dataSource_ = nullptr;
  TableViewDelegate* delegate_ = nullptr;
  TableHeaderView* tableHeader_ = nullptr;
  TableHeaderView* tableFooter_ = nullptr;
  bool editing_ = false;
  bool selectionDuringEditing_ = false;
  bool needsReload_ = true;
  std::vector<Section> sections_;
  std::vector<std::string> indexTitles_;
};

}  // namespace corvane::platform

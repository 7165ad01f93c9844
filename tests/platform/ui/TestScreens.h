/*
 * Provides ListScreen, a table screen that serves sections of plain strings to its own table,
 * hands selection and detail-button taps to optional functions, and logs lifecycle calls into
 * events. Tests change sections() directly and then call reloadData or deleteRows, so the data and
 * the table stay in step only through those calls. commitDelete erases the row from the data
 * before telling the table, which is the order the table's consistency check accepts.
 */
#pragma once

// Small screens built from the toolkit for the toolkit's own tests.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableViewController.h"

namespace corvane::platform::testing {

// A table screen whose sections and rows are plain data; taps, deletions and
// appearance callbacks are recorded or handed to functions.
class ListScreen : public TableViewController {
 public:
  struct Section {
    std::string header;
    std::vector<std::string> rows;
    std::string footer;
  };

  // Sections default to none and style to Plain; the title is moved into the controller.
  explicit ListScreen(std::string title, std::vector<Section> sections = {},
                      TableView::Style style = TableView::Style::Plain)
      : TableViewController(style), sections_(std::move(sections)) {
    setTitle(std::move(title));
  }

  std::vector<Section>& sections() { return sections_; }
  std::function<void(IndexPath)> onSelect;
  std::function<void(IndexPath)> onAccessory;
  bool deletable = false;
  std::vector<std::string> events;  // "load", "willAppear", "didAppear", "willDisappear", "didDisappear"

  size_t numberOfSections(TableView&) override { return sections_.size(); }
  // section must be below numberOfSections; the vector is indexed with no check.
  size_t numberOfRows(TableView&, size_t section) override { return sections_[section].rows.size(); }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath p) override {
    auto cell = std::make_shared<TableViewCell>();
    cell->setText(sections_[p.section].rows[p.row]);
    cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
    // Rows show a disclosure indicator normally and a detail button in edit mode, which render as
    // " >" and "(i)".
    cell->setEditingAccessoryType(TableViewCell::Accessory::DetailButton);
    return cell;
  }
  // An empty header or footer is returned as an empty string, never as nullopt.
  std::optional<std::string> titleForHeader(TableView&, size_t s) override { return sections_[s].header; }
  std::optional<std::string> titleForFooter(TableView&, size_t s) override { return sections_[s].footer; }
  bool canEditRow(TableView&, IndexPath) override { return deletable; }
  void commitDelete(TableView& table, IndexPath p) override {
    auto& rows = sections_[p.section].rows;
    // p.row is cast to long for iterator arithmetic and must name an existing row.
    rows.erase(rows.begin() + static_cast<long>(p.row));
    table.deleteRows({p});
  }
  void didSelectRow(TableView&, IndexPath p) override {
    // An unset onSelect or onAccessory simply ignores the tap.
    if (onSelect) onSelect(p);
  }
  void accessoryButtonTapped(TableView&, IndexPath p) override {
    if (onAccessory) onAccessory(p);
  }

  void viewDidLoad() override { events.push_back("load"); }
  void viewWillAppear(bool) override { events.push_back("willAppear"); }
  void viewDidAppear(bool) override { events.push_back("didAppear"); }
  void viewWillDisappear(bool) override { events.push_back("willDisappear"); }
  void viewDidDisappear(bool) override { events.push_back("didDisappear"); }

 private:
  std::vector<Section> sections_;
};

}  // namespace corvane::platform::testing

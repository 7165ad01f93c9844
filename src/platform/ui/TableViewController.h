#pragma once

#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace corvane::platform {

// A screen made of one table, which it serves as data source and delegate;
// its edit mode is the table's.
class TableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
 public:
  explicit TableViewController(TableView::Style style = TableView::Style::Plain);

  TableView& tableView() { return tableView_; }
  void loadView() override;
  void setEditing(bool editing, bool animated) override;

 private:
  TableView tableView_;
};

}  // namespace corvane::platform

/*
 * Owns one table and wires itself in as its data source and delegate. When loaded, the table
 * becomes its only view, and setEditing() passes edit mode on to the table.
 */
#include "platform/ui/TableViewController.h"

namespace corvane::platform {

TableViewController::TableViewController(TableView::Style style) : tableView_(style) {
  tableView_.setDataSource(this);
  tableView_.setDelegate(this);
}

void TableViewController::loadView() { addSubview(tableView_); }

void TableViewController::setEditing(bool editing, bool animated) {
  ViewController::setEditing(editing, animated);
  tableView_.setEditing(editing);
}

}  // namespace corvane::platform

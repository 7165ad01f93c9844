#pragma once

#include <string>
#include <vector>

#include "platform/ui/TableViewController.h"

namespace corvane {

class SelectionListViewController;

// Hears of a choice made in a selection list.
class SelectionListDelegate {
 public:
  virtual ~SelectionListDelegate() = default;
  virtual void selectedIndex(SelectionListViewController& list, size_t index, int reference) = 0;
};

// A list of labels of which one is checked; picking another row moves the
// check and tells the delegate at once. The list stays until the user goes back.
class SelectionListViewController : public platform::TableViewController {
 public:
  SelectionListViewController(std::string title, std::vector<std::string> items, size_t selectedIndex,
                              std::string subtitle, int reference, SelectionListDelegate* delegate);

  size_t selectedIndex() const { return selectedIndex_; }
  int reference() const { return reference_; }

  size_t numberOfRows(platform::TableView&, size_t) override { return items_.size(); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t) override;
  void didSelectRow(platform::TableView&, platform::IndexPath indexPath) override;

 private:
  std::vector<std::string> items_;
  size_t selectedIndex_;
  std::string subtitle_;
  int reference_;
  SelectionListDelegate* delegate_;
};

}  // namespace corvane

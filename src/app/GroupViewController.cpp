/*
 * Shows one group of the database: its subgroups in section 0 and its entries in section 1, with
 * the root showing section 0 only. refreshData copies raw pointers from the group and sorts them,
 * and a placeholder row stands in for an empty section. Deletions mark the file manager dirty and
 * post kEntryUpdatedNotification. A save through a FileManagerOperation follows when edit mode
 * ends, or right after a group deletion made outside edit mode. Editors open as modal screens, and
 * this controller observes only that editor's notifications.
 */
#include "app/GroupViewController.h"

#include <algorithm>

#include "app/Alerts.h"
#include "app/EditNodeNameViewController.h"
#include "app/EntryViewController.h"
#include "app/Navigator.h"
#include "app/NewEntryViewController.h"
#include "app/NewGroupViewController.h"
#include "app/OperationDelegateHandle.h"
#include "app/AppNotifications.h"
#include "app/TextFolding.h"
#include "core/KdbFailures.h"
#include "core/KdbTree.h"
#include "files/FileManager.h"
#include "files/FileManagerOperation.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace corvane {
namespace {

// A missing name reads as an empty string, so it sorts before any named item.
std::string textOf(const std::optional<std::string>& text) { return text.value_or(std::string()); }

std::string imageName(Navigator& navigator, uint32_t image) { return navigator.loadImage(image).value_or(std::string()); }

}  // namespace

// refreshData runs at construction so the row counts are ready before the view loads. The edit
// button is offered only for editable databases.
GroupViewController::GroupViewController(Navigator& navigator, KdbTree& tree, KdbGroup& group, bool isRoot)
    : TableViewController(platform::TableView::Style::Plain),
      navigator_(navigator),
      tree_(tree),
      group_(&group),
      isRoot_(isRoot) {
  setTitle(textOf(group.getGroupName()));
  groupSectionHeader_.button().setTitle(kAddTitle);
  groupSectionHeader_.button().setAction([this] { addGroup(); });
  entrySectionHeader_.button().setTitle(kAddTitle);
  entrySectionHeader_.button().setAction([this] { addEntry(); });
  tableView().setAllowsSelectionDuringEditing(true);
  if (navigator_.isEditable()) navigationItem().setRightBarButtonItem(editButtonItem());
  refreshData();
}

GroupViewController::~GroupViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  if (confirmation_) confirmation_->setDelegate(nullptr);
}

void GroupViewController::viewDidLoad() {
  // Entries renamed or edited elsewhere (the search tab) change the order here.
  platform::NotificationCenter::defaultCenter().addObserver(this, kEntryUpdatedNotification, nullptr,
                                                            [this](const platform::Notification&) { entriesChanged(); });
}

// stable_sort keeps the stored order among names that are equal ignoring case.
void GroupViewController::refreshData() {
  subGroups_.clear();
  entries_.clear();
  for (const auto& g : group_->getSubGroups()) subGroups_.push_back(g.get());
  for (const auto& e : group_->getEntries()) entries_.push_back(e.get());
  std::stable_sort(subGroups_.begin(), subGroups_.end(), [](const KdbGroup* a, const KdbGroup* b) {
    return TextFolding::lessIgnoringCase(textOf(a->getGroupName()), textOf(b->getGroupName()));
  });
  std::stable_sort(entries_.begin(), entries_.end(), [](const KdbEntry* a, const KdbEntry* b) {
    return TextFolding::lessIgnoringCase(textOf(a->getEntryName()), textOf(b->getEntryName()));
  });
}

void GroupViewController::entriesChanged() {
  refreshData();
  tableView().reloadData();
}

size_t GroupViewController::numberOfRows(platform::TableView&, size_t section) {
  size_t count = section == 0 ? subGroups_.size() : entries_.size();
  // An empty section still shows one row. For example, with zero entries the row "No Entries"
  // appears, and canEditRow refuses it because row 0 is not less than 0.
  return std::max<size_t>(count, 1);  // a placeholder row when empty
}

std::shared_ptr<platform::TableViewCell> GroupViewController::cellForRow(platform::TableView&, platform::IndexPath p) {
  using Cell = platform::TableViewCell;
  auto cell = std::make_shared<Cell>(Cell::Style::Default);
  bool groups = p.section == 0;
  size_t count = groups ? subGroups_.size() : entries_.size();
  if (p.row >= count) {
    cell->setText(groups ? kNoGroups : kNoEntries);
    cell->setSelectable(false);
    cell->setDimmed(true);
    return cell;
  }
  if (groups) {
    cell->setText(textOf(subGroups_[p.row]->getGroupName()));
    cell->setImageName(imageName(navigator_, subGroups_[p.row]->getImage()));
  } else {
    cell->setText(textOf(entries_[p.row]->getEntryName()));
    cell->setImageName(imageName(navigator_, entries_[p.row]->getImage()));
  }
  cell->setAccessoryType(Cell::Accessory::DisclosureIndicator);
  return cell;
}

platform::TableHeaderView* GroupViewController::viewForHeader(platform::TableView&, size_t section) {
  return section == 0 ? &groupSectionHeader_ : &entrySectionHeader_;
}

void GroupViewController::updateAddButtons() {
  bool show = isEditing() && navigator_.isEditable();
  groupSectionHeader_.button().setHidden(!show);
  entrySectionHeader_.button().setHidden(!show);
}

// Entering edit mode on a read-only database is refused. leaving is computed before the base call
// changes the state. The back button is hidden while editing, and a save runs only when edit mode
// ends with unsaved changes.
void GroupViewController::setEditing(bool editing, bool animated) {
  if (editing && !navigator_.isEditable()) return;
  bool leaving = isEditing() && !editing;
  TableViewController::setEditing(editing, animated);
  updateAddButtons();
  navigationItem().setHidesBackButton(editing);
  hierarchyChanged();
  if (leaving && navigator_.fileManager()._dirty()) save();
}

bool GroupViewController::canEditRow(platform::TableView&, platform::IndexPath p) {
  return p.row < (p.section == 0 ? subGroups_.size() : entries_.size());
}

// Entries are deleted at once, while groups ask for confirmation first. The root's only remaining
// group cannot be deleted; with a single root group, an error alert appears instead.
void GroupViewController::commitDelete(platform::TableView&, platform::IndexPath p) {
  if (!navigator_.isEditable()) return;
  if (p.section == 1) {
    if (p.row < entries_.size()) deleteEntry(entries_[p.row]);
    return;
  }
  if (p.row >= subGroups_.size()) return;
  if (isRoot_ && subGroups_.size() == 1) {
    Alerts::show(kErrorDeletingGroup, kCannotDeleteLastGroup);
    return;
  }
  rowToDelete_ = p.row;
  // Detaching the earlier confirmation means only the newest alert can act on rowToDelete_.
  if (confirmation_) confirmation_->setDelegate(nullptr);
  confirmation_ = std::make_shared<platform::AlertView>(kDeletingGroup, kDeletingGroupMessage, this, std::string("Cancel"),
                                                        std::vector<std::string>{Alerts::kOK});
  confirmation_->show();
}

void GroupViewController::clickedButtonAtIndex(platform::AlertView& alert, size_t index) {
  if (&alert != confirmation_.get()) return;
  // The row is taken and cleared first, so a repeated callback does nothing. The bounds are
  // checked again because the list may have changed while the alert was up. Outside edit mode the
  // save runs at once; inside it, the save waits until edit mode ends.
  std::optional<size_t> row = rowToDelete_;
  rowToDelete_.reset();
  if (index == 0 || !row || *row >= subGroups_.size()) return;  // Cancel
  deleteGroup(subGroups_[*row]);
  if (!isEditing()) save();
}

void GroupViewController::deleteEntry(KdbEntry* entry) {
  group_->deleteEntry(entry);
  changed();
}

void GroupViewController::deleteGroup(KdbGroup* group) {
  group_->deleteSubGroup(group);
  changed();
}

// Marks the database dirty, rebuilds and redraws the list, then tells other screens to check their
// entries.
void GroupViewController::changed() {
  navigator_.fileManager().set_dirty(true);
  refreshData();
  tableView().reloadData();
  // Every screen holding an entry (the search list, entry screens) checks it is still there.
  platform::NotificationCenter::defaultCenter().postNotificationName(kEntryUpdatedNotification);
}

void GroupViewController::save() {
  // The operation is created once and reused, and a call made while a save is already running
  // returns without starting another.
  if (!op_) op_ = std::make_unique<FileManagerOperation>(navigator_.sharedFileManager(), operationDelegateHandle(*this));
  if (op_->isRunning()) return;
  av_.show();
  op_->save();
}

void GroupViewController::fileOperationSuccess() {
  av_.dismiss();
  // When the file changed on disk, the save goes to a conflict copy, and the notice names both the
  // changed file and the saved file.
  const SaveResult& result = navigator_.fileManager().lastSaveResult();
  if (result.outcome == SaveResult::Outcome::SavedToConflictCopy)
    navigator_.showNotice(result.changedFilename + " changed on disk; saved as " + result.savedFilename);
}

void GroupViewController::fileOperationFailureWithException(const KdbFailure& failure) {
  av_.dismiss();
  platform::logf("save failed: %s %s", failure.name().c_str(), failure.reason().c_str());
  // The changes stay in memory and the database stays dirty: the next end of edit mode tries again.
  Alerts::showError(Alerts::kErrorSavingFile);
}

// In edit mode, tapping a row opens the rename screen for that group or entry. Otherwise the row
// pushes the group or entry screen, which needs a navigation controller; without one, nothing
// happens.
void GroupViewController::didSelectRow(platform::TableView&, platform::IndexPath p) {
  bool groups = p.section == 0;
  if (p.row >= (groups ? subGroups_.size() : entries_.size())) return;
  if (isEditing()) {
    auto rename = groups ? std::make_shared<EditNodeNameViewController>(navigator_, *subGroups_[p.row])
                         : std::make_shared<EditNodeNameViewController>(navigator_, *entries_[p.row]);
    presentEditor(rename, true);
    return;
  }
  platform::NavigationController* nav = navigationController();
  if (!nav) return;
  if (groups) nav->pushViewController(std::make_shared<GroupViewController>(navigator_, tree_, *subGroups_[p.row], false), true);
  else nav->pushViewController(std::make_shared<EntryViewController>(navigator_, tree_, *entries_[p.row]), true);
}

void GroupViewController::addGroup() { presentEditor(std::make_shared<NewGroupViewController>(navigator_, tree_, *group_), true); }

void GroupViewController::addEntry() { presentEditor(std::make_shared<NewEntryViewController>(navigator_, tree_, *group_), true); }

// The observers are keyed to this editor's address, so notifications posted by other screens are
// ignored. editor_ keeps that address so the observers can be removed later.
void GroupViewController::presentEditor(std::shared_ptr<platform::ViewController> editor, bool inNavigation) {
  auto& center = platform::NotificationCenter::defaultCenter();
  editor_ = editor.get();
  center.addObserver(this, kDismissModalViewDoneNotification, editor_, [this](const platform::Notification&) { editorFinished(true); });
  center.addObserver(this, kDismissModalViewCancelNotification, editor_, [this](const platform::Notification&) { editorFinished(false); });
  if (inNavigation) presentModalViewController(std::make_shared<platform::NavigationController>(editor), true);
  else presentModalViewController(editor, true);
}

// Both outcomes remove the observers. Only Done rereads and redraws, since a cancelled editor made
// no change.
void GroupViewController::editorFinished(bool done) {
  auto& center = platform::NotificationCenter::defaultCenter();
  center.removeObserver(this, kDismissModalViewDoneNotification, editor_);
  center.removeObserver(this, kDismissModalViewCancelNotification, editor_);
  editor_ = nullptr;
  if (!done) return;
  refreshData();
  tableView().reloadData();
}

}  // namespace corvane

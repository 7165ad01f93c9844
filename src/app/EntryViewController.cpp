/*
 * Shows one entry as a grouped table of three sections: the fields (user name, password, web
 * address, then custom attributes), the comment, and the dates. A momentary segmented control
 * toggles passwordShown_, which decides whether the password and protected custom values are shown
 * or bullets; when the navigator allows edits, a second segment opens the editor. Row taps offer
 * copying through CopyMenu or, for the address, an action sheet whose choice may copy a credential
 * before opening the URL. An entry-updated notification reloads the screen, or, once the entry is
 * gone from the tree, clears entry_ and removes the screen from its navigation stack.
 */
#include "app/EntryViewController.h"

#include "app/CopyMenu.h"
#include "app/EditNodeViewController.h"
#include "app/Navigator.h"
#include "app/AppNotifications.h"
#include "app/TreeSearch.h"
#include "app/WebAddress.h"
#include "core/KdbTree.h"
#include "platform/DateFormatter.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/NavigationController.h"

namespace corvane {
namespace {

constexpr const char* kUserNameLabel = "username";
constexpr const char* kPasswordLabel = "password";
constexpr const char* kWebsiteLabel = "website";
constexpr const char* kCommentHeader = "Comment";
constexpr const char* kDatesHeader = "Additional informations";
// Rows 0 to 2 of section 0 are the fixed fields; custom attribute i sits at row i + 3, so row 5
// shows attribute 2.
constexpr size_t kFirstCustomRow = 3;

// Absent texts show as empty strings.
std::string textOf(const std::optional<std::string>& text) { return text.value_or(std::string()); }

}  // namespace

EntryViewController::EntryViewController(Navigator& navigator, KdbTree& tree, KdbEntry& entry)
    : TableViewController(platform::TableView::Style::Grouped), navigator_(navigator), tree_(tree), entry_(&entry) {
  setTitle(textOf(entry.getEntryName()));
  segments_.setMomentary(true);
  // Segment 0 is the reveal toggle; segment 1 exists only when editing is allowed, the same
  // condition segmentTapped checks.
  segments_.addSegment({{}, kKeyImage});
  if (navigator_.isEditable()) segments_.addSegment({kEditTitle, {}});
  segments_.setAction([this](size_t segment) { segmentTapped(segment); });
  navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(segments_));
}

EntryViewController::~EntryViewController() {
  platform::NotificationCenter::defaultCenter().removeObserver(this);
  // The sheet can outlive this screen, so its delegate pointer is cleared to stop callbacks into a
  // destroyed controller.
  if (urlSheet_) urlSheet_->setDelegate(nullptr);
}

void EntryViewController::viewDidLoad() {
  platform::NotificationCenter::defaultCenter().addObserver(this, kEntryUpdatedNotification, nullptr,
                                                            [this](const platform::Notification&) { entryUpdated(); });
}

size_t EntryViewController::numberOfRows(platform::TableView&, size_t section) {
  // Three fixed rows plus one per custom attribute; the comment and dates sections are one cell
  // each.
  if (section == 0) return kFirstCustomRow + entry_->getCustomAttributes().size();
  return 1;
}

std::optional<std::string> EntryViewController::titleForHeader(platform::TableView&, size_t section) {
  switch (section) {
    case 0: return textOf(entry_->getEntryName());
    case 1: return std::string(kCommentHeader);
    default: return std::string(kDatesHeader);
  }
}

std::shared_ptr<platform::TableViewCell> EntryViewController::cellForRow(platform::TableView&, platform::IndexPath p) {
  using Cell = platform::TableViewCell;
  if (p.section == 1) {
    auto cell = std::make_shared<Cell>(Cell::Style::Default);
    cell->setDetailText(textOf(entry_->getComments()));
    cell->setDetailTextLines(0);
    cell->setSelectable(false);
    return cell;
  }
  if (p.section == 2) {
    auto cell = std::make_shared<Cell>(Cell::Style::Default);
    cell->setDetailText(datesText());
    cell->setDetailTextLines(0);
    cell->setSelectable(false);
    return cell;
  }
  auto cell = std::make_shared<Cell>(Cell::Style::Value2);
  switch (p.row) {
    case 0:
      cell->setText(kUserNameLabel);
      cell->setDetailText(textOf(entry_->getUserName()));
      break;
    case 1:
      cell->setText(kPasswordLabel);
      // Deciphered only while it is revealed; the row's text lives until the next reload.
      cell->setDetailText(passwordShown_ ? std::string(entry_->getPassword().view()) : std::string(kBullets));
      break;
    case 2:
      cell->setText(kWebsiteLabel);
      cell->setDetailText(textOf(entry_->getURL()));
      break;
    default: {
      // Attributes are fetched again for each cell; a row past the list leaves the cell with no
      // text.
      auto attributes = entry_->getCustomAttributes();
      size_t i = p.row - kFirstCustomRow;
      if (i >= attributes.size()) break;
      cell->setText(attributes[i].name);
      // Protected attributes follow the same reveal toggle as the password; unprotected ones
      // always show their text.
      bool hidden = attributes[i].isProtected && !passwordShown_;
      cell->setDetailText(hidden ? std::string(kBullets) : std::string(attributes[i].value.revealText().view()));
      break;
    }
  }
  return cell;
}

std::string EntryViewController::datesText() const {
  platform::DateFormatter format(platform::DateFormatter::kShortDateTimePattern);
  std::string text = "Modification date: " + format.stringFromDate(entry_->getModificationDate()) +
                     "\nCreation date: " + format.stringFromDate(entry_->getCreationDate());
  // The expiry line is added only when the entry has an expiry date.
  if (auto expiry = entry_->getExpiryDate()) text += "\nExpiry date: " + format.stringFromDate(*expiry);
  return text;
}

void EntryViewController::didSelectRow(platform::TableView&, platform::IndexPath p) {
  // Only rows of the field section act, and none while editing.
  if (p.section != 0 || isEditing()) return;
  if (p.row != 2) {
    offerCopy(p.row);
    return;
  }
  auto address = WebAddress::toOpen(textOf(entry_->getURL()));
  // An address that WebAddress::toOpen refuses does nothing.
  if (!address) return;
  urlToOpen_ = *address;
  // A previous sheet is detached before being replaced, so only the newest one reports here.
  if (urlSheet_) urlSheet_->setDelegate(nullptr);
  urlSheet_ = std::make_shared<platform::ActionSheet>(std::string(), this, "Cancel", std::nullopt,
                                                      std::vector<std::string>{kOpenURL, kOpenURLWithUserName, kOpenURLWithPassword});
  urlSheet_->show();
}

void EntryViewController::clickedButtonAtIndex(platform::ActionSheet& sheet, size_t index) {
  std::string choice = sheet.buttonTitle(index);
  // The credential is copied before the URL opens; Cancel or any other title returns without
  // opening.
  if (choice == kOpenURLWithUserName) copyUserName();
  else if (choice == kOpenURLWithPassword) copyPassword();
  else if (choice != kOpenURL) return;
  navigator_.openURL(urlToOpen_);
}

void EntryViewController::offerCopy(size_t row) {
  // The menu may run the copy after this screen is gone; the callback captures raw this, so the
  // weak pointer is checked first.
  std::weak_ptr<platform::ViewController> weak = weak_from_this();
  auto copy = [this, weak, row] {
    if (weak.expired()) return;
    if (row == 0) return copyUserName();
    if (row == 1) return copyPassword();
    auto attributes = entry_->getCustomAttributes();
    size_t i = row - kFirstCustomRow;
    // Custom values are copied with their protected flag, as the password is always copied
    // protected and the user name never.
    if (i < attributes.size()) navigator_.copyToPasteboard(attributes[i].value.revealText(), attributes[i].isProtected);
  };
  std::make_shared<CopyMenu>(copy)->show();
}

void EntryViewController::copyPassword() { navigator_.copyToPasteboard(entry_->getPassword(), true); }

void EntryViewController::copyUserName() {
  navigator_.copyToPasteboard(platform::SecretText(textOf(entry_->getUserName())), false);
}

void EntryViewController::segmentTapped(size_t segment) {
  platform::logf("clicked %d", static_cast<int>(segment));
  if (segment == 0) {
    passwordShown_ = !passwordShown_;
    tableView().reloadData();
  } else if (segment == 1 && navigator_.isEditable()) {
    edit();
  }
}

void EntryViewController::edit() {
  platform::log("presentModalViewController");
  auto editor = std::make_shared<EditNodeViewController>(navigator_, *entry_);
  presentModalViewController(std::make_shared<platform::NavigationController>(editor), true);
}

void EntryViewController::entryUpdated() {
  if (!TreeSearch::containsEntry(tree_, entry_)) {
    // The entry was deleted: its screen must not outlive it.
    entry_ = nullptr;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Holds a reference to this controller while it removes itself, since dropping it from the
    // stack may release the stack's own reference.
    auto self = shared_from_this();
    if (platform::NavigationController* nav = navigationController()) {
      auto stack = nav->viewControllers();
      std::erase_if(stack, [this](const auto& c) { return c.get() == this; });
      nav->setViewControllers(std::move(stack), false);
    }
    return;
  }
  setTitle(textOf(entry_->getEntryName()));
  tableView().reloadData();
}

}  // namespace corvane

/*
 * Fills a grouped table of two sections. Section 0 holds one unselectable row showing the
 * documents folder. Section 1 holds a password row that edits the member text field and a row that
 * pushes a one-line second screen. The controller is the field's delegate, so Return on the field
 * reaches shouldReturn, which reports the text's length in an alert and empties the field.
 */
#include "tui/PlaceholderViewController.h"

#include <cstdio>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Utf8.h"

namespace corvane::tui {

using namespace platform;

PlaceholderViewController::PlaceholderViewController(std::string documentsFolder)
    : TableViewController(TableView::Style::Grouped), documentsFolder_(std::move(documentsFolder)) {
  setTitle(kTitle);
  password_.setPlaceholder(kPasswordPlaceholder);
  password_.setSecureTextEntry(true);
  password_.setReturnKeyType(TextField::ReturnKeyType::Done);
  password_.setDelegate(this);
}

std::shared_ptr<TableViewCell> PlaceholderViewController::cellForRow(TableView&, IndexPath p) {
  auto cell = std::make_shared<TableViewCell>(TableViewCell::Style::Subtitle);
  if (p.section == 0) {
    cell->setText(documentsFolder_);
    cell->setImageName("files.png");
    cell->setSelectable(false);
  } else if (p.row == 0) {
    cell->setText(kPasswordLabel);
    // Each new cell is handed the member field by address, so what was typed stays in the
    // controller however often cells are rebuilt.
    cell->setEditor(&password_);
  } else {
    cell->setText(kAboutRow);
    cell->setAccessoryType(TableViewCell::Accessory::DisclosureIndicator);
  }
  return cell;
}

std::optional<std::string> PlaceholderViewController::titleForHeader(TableView&, size_t section) {
  return section == 0 ? kFolderHeader : kTryHeader;
}

namespace {
// The second screen: one line of text.
class AboutPlaceholder : public TableViewController {
 public:
  AboutPlaceholder() { setTitle(PlaceholderViewController::kAboutRow); }
  size_t numberOfRows(TableView&, size_t) override { return 1; }
  std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) override {
    auto cell = std::make_shared<TableViewCell>();
    cell->setText(PlaceholderViewController::kAboutText);
    cell->setSelectable(false);
    return cell;
  }
};
}  // namespace

void PlaceholderViewController::didSelectRow(TableView&, IndexPath p) {
  // Only section 1, row 1 (the About row) navigates. Nothing happens when the controller has no
  // navigation controller.
  if (p.section == 1 && p.row == 1 && navigationController())
    navigationController()->pushViewController(std::make_shared<AboutPlaceholder>(), true);
}

bool PlaceholderViewController::shouldReturn(TextField& field) {
  char message[160];
  // kAlertMessage holds a single %zu, filled with the length utf8::length gives for the text.
  // snprintf cuts anything beyond the 160-byte buffer.
  std::snprintf(message, sizeof message, kAlertMessage, utf8::length(field.text()));
  std::make_shared<AlertView>(kAlertTitle, message, nullptr, "OK")->show();
  // The field is emptied once the alert is up, so the typed text is not kept in it.
  field.setText({});
  return true;
}

}  // namespace corvane::tui

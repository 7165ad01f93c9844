/*
 * Provides the base for modal forms whose subclasses supply sections of editor views, which it
 * shows one per row. Plain text fields get this form as their delegate, and secret fields get a
 * "Next" key. Either kind moves the focus to the next editor that accepts it, and the focus is
 * dropped after the last one. Cancel and finish both post their notification with the form as a
 * ViewController* and then close it.
 */
#include "app/FormScreen.h"

#include "app/AppNotifications.h"
#include "app/SecretField.h"
#include "platform/NotificationCenter.h"

namespace corvane {

FormScreen::FormScreen(std::string title) : TableViewController(platform::TableView::Style::Grouped) {
  setTitle(std::move(title));
  navigationItem().setLeftBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Cancel, [this] { cancelClicked(); }));
  navigationItem().setRightBarButtonItem(
      std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::Done, [this] { doneClicked(); }));
}

FormScreen::~FormScreen() = default;

// The editors are raw pointers that the form does not own. Each one is set up once here, so
// editors added later would not move the focus.
void FormScreen::setSections(std::vector<Section> sections) {
  sections_ = std::move(sections);
  for (const Section& section : sections_) {
    for (platform::View* editor : section.editors) {
      if (auto* field = dynamic_cast<platform::TextField*>(editor)) {
        field->setDelegate(this);
        field->setReturnKeyType(platform::TextField::ReturnKeyType::Next);
      } else if (auto* secret = dynamic_cast<SecretField*>(editor)) {
        secret->setReturnKey("Next", [this, secret] { focusAfter(secret); });
      }
    }
  }
}

bool FormScreen::shouldReturn(platform::TextField& field) {
  focusAfter(&field);
  return true;
}

// Walks the editors of every section in order. After the given editor is found, the first later
// one that is a Responder and accepts the focus takes it. For example, with editors A, B and C,
// where B returns and C refuses, B resigns. An editor not in the list also resigns.
void FormScreen::focusAfter(platform::View* editor) {
  bool found = false;
  for (const Section& section : sections_) {
    for (platform::View* candidate : section.editors) {
      if (found) {
        if (auto* responder = dynamic_cast<platform::Responder*>(candidate); responder && responder->becomeFirstResponder()) return;
        continue;
      }
      found = candidate == editor;
    }
  }
  if (auto* responder = dynamic_cast<platform::Responder*>(editor)) responder->resignFirstResponder();
}

void FormScreen::viewDidAppear(bool) {
  if (first_) first_->becomeFirstResponder();
}

std::shared_ptr<platform::TableViewCell> FormScreen::cellForRow(platform::TableView&, platform::IndexPath p) {
  auto cell = std::make_shared<platform::TableViewCell>();
  cell->setEditor(sections_[p.section].editors[p.row]);
  return cell;
}

void FormScreen::cancelClicked() {
  // The strong reference keeps the form alive while observers react to the notification and
  // release their own references to it.
  auto self = shared_from_this();
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewCancelNotification, static_cast<platform::ViewController*>(this));
  dismissModalViewController(true);
}

void FormScreen::finish() {
  auto self = shared_from_this();
  platform::NotificationCenter::defaultCenter().postNotificationName(kDismissModalViewDoneNotification, static_cast<platform::ViewController*>(this));
  dismissModalViewController(true);
}

}  // namespace corvane

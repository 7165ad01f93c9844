/*
 * The settings tab is a grouped table. Section 0 has the Dropbox switch and the folder field.
 * Section 1 has the lock timeout and the clipboard delay, each opening a selection list.
 * updateEnabledControls runs on each appearance and after every change: it caches the index of
 * each current choice, sets the Dropbox controls from the link state and reloads the table.
 * selectedIndex writes the picked seconds to Settings. Saving the folder, and linking or
 * unlinking, refresh the file list of the main view.
 */
#include "app/ConfigViewController.h"

#include "app/CorvaneAppDelegate.h"
#include "app/FileViewController.h"
#include "app/MainViewController.h"
#include "platform/Log.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace corvane {
namespace {

// Labels stay in the order of the choices, so a picked row index is also the choice index that
// selectedIndex looks up.
std::vector<std::string> labels(const std::vector<Settings::Choice>& choices) {
  std::vector<std::string> result;
  for (const auto& c : choices) result.emplace_back(c.label);
  return result;
}

}  // namespace

ConfigViewController::ConfigViewController(CorvaneAppDelegate& app)
    : TableViewController(platform::TableView::Style::Grouped), app_(app) {
  setTabBarItem(platform::TabBarItem(kTabTitle, kTabImage));
  setTitle(kTabTitle);
  // The navigation bar shows the logo instead of text, while the tab keeps its title.
  navigationItem().setTitle("");
  navigationItem().setTitleImageName(FileViewController::kLogoImage);
  useDropbox_.setAction([this] { toggleDropbox(); });
  directory_.setAutocapitalization(platform::TextField::Autocapitalization::None);
  directory_.setAutocorrection(false);
  directory_.setReturnKeyType(platform::TextField::ReturnKeyType::Done);
  directory_.setDelegate(this);
}

void ConfigViewController::viewWillAppear(bool) {
  platform::log("viewWillAppear - ConfigViewController");
  updateEnabledControls();
}

void ConfigViewController::updateEnabledControls() {
  Settings& settings = app_.settings();
  // cellForRow indexes the choice lists with these cached indices, so they must be set before the
  // table is drawn.
  timeoutIndex_ = Settings::choiceIndex(Settings::timeoutChoices(), settings.timeout());
  clipboardIndex_ = Settings::choiceIndex(Settings::clipboardChoices(), settings.clipboard());
  bool linked = app_.fileSync().isLinked();
  useDropbox_.setOn(linked);
  // The folder can be edited only while linked.
  directory_.setEnabled(linked);
  directory_.setText(settings.dropboxFolder());
  tableView().reloadData();
}

std::optional<std::string> ConfigViewController::titleForHeader(platform::TableView&, size_t section) {
  // Every section but the first is the security section.
  return section == 0 ? kDropboxHeader : kSecurityHeader;
}

std::optional<std::string> ConfigViewController::titleForFooter(platform::TableView&, size_t section) {
  if (section == 0) return std::nullopt;
  // The version appears only under the security section.
  return kVersionFooter + app_.version();
}

std::shared_ptr<platform::TableViewCell> ConfigViewController::cellForRow(platform::TableView&,
                                                                          platform::IndexPath indexPath) {
  auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCell::Style::Value1);
  if (indexPath.section == 0) {
    if (indexPath.row == 0) {
      cell->setText(kUseDropbox);
      cell->setAccessoryView(&useDropbox_);
    } else {
      cell->setText(kDirectory);
      cell->setEditor(&directory_);
      cell->setDimmed(!directory_.isEnabled());
    }
    return cell;
  }
  // Row 0 is the lock timeout, and any other row is the clipboard delay.
  bool timeout = indexPath.row == 0;
  cell->setText(timeout ? kTimeout : kEmptyClipboard);
  cell->setDetailText(timeout ? Settings::timeoutChoices()[timeoutIndex_].label
                              : Settings::clipboardChoices()[clipboardIndex_].label);
  cell->setAccessoryType(platform::TableViewCell::Accessory::DisclosureIndicator);
  return cell;
}

void ConfigViewController::didSelectRow(platform::TableView&, platform::IndexPath indexPath) {
  // Only the security rows open a list; the Dropbox rows act through the switch and the field.
  if (indexPath.section != 1) return;
  bool timeout = indexPath.row == 0;
  auto list = std::make_shared<SelectionListViewController>(
      timeout ? kLockTimeoutTitle : kEmptyClipboard,
      labels(timeout ? Settings::timeoutChoices() : Settings::clipboardChoices()),
      timeout ? timeoutIndex_ : clipboardIndex_, "", timeout ? kTimeoutReference : kClipboardReference, this);
  if (auto* navigation = navigationController()) navigation->pushViewController(list, true);
}

void ConfigViewController::selectedIndex(SelectionListViewController&, size_t index, int reference) {
  Settings& settings = app_.settings();
  if (reference == kTimeoutReference) {
    // at() throws on an index past the choices instead of reading beyond them.
    int64_t value = Settings::timeoutChoices().at(index).seconds;
    settings.setTimeout(value);
    platform::logf("timeout: %lld", static_cast<long long>(value));
  } else {
    int64_t value = Settings::clipboardChoices().at(index).seconds;
    settings.setClipboard(value);
    platform::logf("clipboard: %lld", static_cast<long long>(value));
  }
  updateEnabledControls();
}

bool ConfigViewController::shouldReturn(platform::TextField& field) {
  // Fields other than the folder field keep the default handling.
  if (&field != &directory_) return true;
  // The folder is saved when Return is pressed, and the file list is reloaded from the new folder.
  app_.settings().setDropboxFolder(directory_.text());
  directory_.resignFirstResponder();
  refreshFileList();
  return true;
}

void ConfigViewController::toggleDropbox() {
  FileSyncDriver& sync = app_.fileSync();
  // The switch toggles: if already linked, it unlinks.
  if (sync.isLinked()) {
    sync.unlink();
    updateEnabledControls();
    refreshFileList();
    return;
  }
  // When Dropbox cannot be used, a notice is shown and the switch is reset to the real link state.
  if (!sync.isAvailable()) {
    app_.showNotice(FileViewController::kDropboxUnavailable);
    updateEnabledControls();
    return;
  }
  // The link answer may arrive after this screen is gone; the weak copy of alive_ then fails to
  // lock and the callback returns without touching this.
  std::weak_ptr<bool> alive = alive_;
  sync.link(*this, [this, alive](bool linked) {
    if (!alive.lock()) return;
    platform::log(linked ? "loginControllerDidLogin" : "loginControllerDidCancel");
    if (linked) refreshFileList();
    updateEnabledControls();
  });
}

// Does nothing when there is no main view or file view.
void ConfigViewController::refreshFileList() {
  if (MainViewController* main = app_.mainView())
    if (FileViewController* files = main->fileView()) files->RefreshDirectory();
}

}  // namespace corvane

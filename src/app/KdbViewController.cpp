/*
 * Builds the screen for the open database as a tab bar of four tabs: the root group view, the
 * entry search, the password change screen, and a placeholder "Directory" tab. The constructor
 * reads the tree and format version from the navigator's file manager, and throws before building
 * anything when no database is open. The controller is its own tab-bar delegate, so every tab
 * selection passes through shouldSelectViewController. Choosing Directory never switches tabs; it
 * raises a No/Yes alert, and Yes asks the navigator to show the main view. The alert is held in
 * closing_ so its delegate link can be cut when it is replaced or when this screen is destroyed.
 */
#include "app/KdbViewController.h"

#include <stdexcept>

#include "app/EntrySearchViewController.h"
#include "app/GroupViewController.h"
#include "app/Navigator.h"
#include "app/OptionViewController.h"
#include "core/KdbTree.h"
#include "files/FileManager.h"
#include "platform/Log.h"
#include "platform/ui/NavigationController.h"

namespace corvane {
namespace {

constexpr const char* kKdbExtension = ".kdb";

// Strips one trailing ".kdb", compared case-sensitively: "work.kdb" gives "work", while
// "work.kdbx" and "WORK.KDB" come back unchanged.
std::string withoutKdbExtension(const std::string& name) {
  size_t n = std::char_traits<char>::length(kKdbExtension);
  // The size check comes first because name.size() - n would wrap around for a name shorter than
  // the extension.
  if (name.size() >= n && name.compare(name.size() - n, n, kKdbExtension) == 0) return name.substr(0, name.size() - n);
  return name;
}

}  // namespace

KdbViewController::KdbViewController(Navigator& navigator) : navigator_(navigator) {
  FileManager& files = navigator_.fileManager();
  KdbTree* tree = files.tree();
  if (!tree || !tree->getRoot()) throw std::logic_error("KdbViewController: no database is open");
  bool kdb1 = files.getKDBVersion() == 1;

  rootGroupView_ = std::make_shared<GroupViewController>(navigator_, *tree, *tree->getRoot(), kdb1);
  // Only version 1 files get the file name as the root title; other versions keep the title
  // GroupViewController gives.
  if (kdb1) rootGroupView_->setTitle(withoutKdbExtension(files._filename()));
  auto passwords = std::make_shared<platform::NavigationController>(rootGroupView_);
  passwords->setTabBarItem({kPasswordsTitle, kPasswordsImage});

  searchView_ = std::make_shared<EntrySearchViewController>(navigator_, *tree);
  auto search = std::make_shared<platform::NavigationController>(searchView_);
  search->setTabBarItem(platform::TabBarItem::search());

  auto options = std::make_shared<platform::NavigationController>(std::make_shared<OptionViewController>(navigator_));
  options->setTabBarItem({kSettingsTitle, kSettingsImage});

  // An empty placeholder whose position alone matters: selecting it is always refused below.
  auto directory = std::make_shared<platform::ViewController>();
  directory->setTabBarItem({kDirectoryTitle, kDirectoryImage});

  // The order fixes the indices, and the Directory screen must sit at kDirectoryTab (3) for the
  // check in shouldSelectViewController to find it.
  setViewControllers({passwords, search, options, directory});
  setDelegate(this);
}

KdbViewController::~KdbViewController() {
  // The alert was given this as its delegate, so the link is cleared before this object goes away.
  if (closing_) closing_->setDelegate(nullptr);
}

bool KdbViewController::shouldSelectViewController(platform::TabBarController&, platform::ViewController& tab) {
  // Any tab other than Directory is allowed, and so is every tab when fewer than four tabs are
  // present.
  if (viewControllers().size() <= kDirectoryTab || &tab != viewControllers()[kDirectoryTab].get()) return true;
  // A previous alert is detached before it is replaced, so only the newest one can reach
  // clickedButtonAtIndex.
  if (closing_) closing_->setDelegate(nullptr);
  closing_ = std::make_shared<platform::AlertView>(kClosingFile, kClosingFileMessage, this, std::nullopt,
                                                   std::vector<std::string>{kNo, kYes});
  closing_->show();
  // Returning false keeps the current tab selected while the alert asks.
  return false;
}

void KdbViewController::clickedButtonAtIndex(platform::AlertView& alert, size_t index) {
  // Buttons are matched by title, not index, and only the current closing_ alert counts.
  if (&alert != closing_.get() || alert.buttonTitle(index) != kYes) return;
  platform::log("showMainView from kdbViewController");
  navigator_.showMainView();
}

}  // namespace corvane

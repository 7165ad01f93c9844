/*
 * Builds the main screen shown when no database is open, as a four-tab bar: file list, settings,
 * help and about. Both document tabs use DocumentViewController, created with different document,
 * title and image constants.
 */
#include "app/MainViewController.h"

#include "app/ConfigViewController.h"
#include "app/CorvaneAppDelegate.h"
#include "app/DocumentViewController.h"
#include "app/FileViewController.h"
#include "platform/Log.h"
#include "platform/ui/NavigationController.h"

namespace corvane {

MainViewController::MainViewController(CorvaneAppDelegate& app)
    : fileView_(std::make_shared<FileViewController>(app)), configView_(std::make_shared<ConfigViewController>(app)) {
  platform::log("loadview");
  // The file list and settings screens each get a navigation stack, and the two document pages are
  // added as tabs directly.
  auto files = std::make_shared<platform::NavigationController>(fileView_);
  // The tab bar is given the wrapper, so the inner screen's tab item is copied onto it.
  files->setTabBarItem(fileView_->tabBarItem());
  auto settings = std::make_shared<platform::NavigationController>(configView_);
  settings->setTabBarItem(configView_->tabBarItem());
  auto help = std::make_shared<DocumentViewController>(app, DocumentViewController::kHelpDocument);
  help->setTabBarItem(platform::TabBarItem(DocumentViewController::kHelpTitle, DocumentViewController::kHelpImage));
  auto about = std::make_shared<DocumentViewController>(app, DocumentViewController::kAboutDocument);
  about->setTabBarItem(platform::TabBarItem(DocumentViewController::kAboutTitle, DocumentViewController::kAboutImage));
  // This order sets the tab order on screen.
  setViewControllers({files, settings, help, about});
}

}  // namespace corvane

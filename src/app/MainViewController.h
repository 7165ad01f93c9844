#pragma once

#include <memory>

#include "platform/ui/TabBarController.h"

namespace corvane {

class ConfigViewController;
class CorvaneAppDelegate;
class DocumentViewController;
class FileViewController;

// The main screen whenever no database is open: four tabs, the file list,
// the settings, the help and the about page.
class MainViewController : public platform::TabBarController {
 public:
  explicit MainViewController(CorvaneAppDelegate& app);

  FileViewController* fileView() const { return fileView_.get(); }
  ConfigViewController* configView() const { return configView_.get(); }

 private:
  std::shared_ptr<FileViewController> fileView_;
  std::shared_ptr<ConfigViewController> configView_;
};

}  // namespace corvane

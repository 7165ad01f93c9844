/*
 * Declares the settings tab, a table of two sections with two rows each that acts as delegate of
 * its directory text field and of the selection lists it opens. Answers from those lists come back
 * through selectedIndex, tagged with a Reference value that tells the timeout list from the
 * clipboard list. The chosen positions are kept in timeoutIndex_ and clipboardIndex_. The Dropbox
 * switch and the directory field are owned by the controller and exposed so callers can reach them
 * directly. The controller keeps a reference to the app delegate, so the delegate must outlive it.
 */
#pragma once

#include <memory>
#include <string>

#include "app/SelectionListViewController.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/TextField.h"

namespace corvane {

class CorvaneAppDelegate;

// The settings tab: the Dropbox link and folder, the lock timeout and the
// clipboard delay, and Corvane's version.
class ConfigViewController : public platform::TableViewController,
                             public platform::TextFieldDelegate,
                             public SelectionListDelegate {
 public:
  static constexpr char kTabTitle[] = "Settings";
  static constexpr char kTabImage[] = "gear.png";
  static constexpr char kDropboxHeader[] = "Dropbox";
  static constexpr char kSecurityHeader[] = "Security";
  static constexpr char kUseDropbox[] = "Use Dropbox";
  static constexpr char kDirectory[] = "Directory";
  static constexpr char kTimeout[] = "Timeout";
  static constexpr char kEmptyClipboard[] = "Empty clipboard";
  static constexpr char kLockTimeoutTitle[] = "Lock Timeout";
  static constexpr char kVersionFooter[] = "Corvane v";
  // Passed as the int reference of selectedIndex, so a single callback can tell which list the
  // answer belongs to.
  enum Reference { kTimeoutReference = 0, kClipboardReference = 1 };

  // Only a reference to app is kept, so the delegate must outlive this controller.
  explicit ConfigViewController(CorvaneAppDelegate& app);

  // Brings every row in line with the settings and the link state.
  void updateEnabledControls();
  void toggleDropbox();
  platform::Switch& dropboxSwitch() { return useDropbox_; }
  platform::TextField& directoryField() { return directory_; }

  void viewWillAppear(bool animated) override;
  // Together with numberOfRows this yields four cells in all: two per section, whichever section
  // is asked about.
  size_t numberOfSections(platform::TableView&) override { return 2; }
  size_t numberOfRows(platform::TableView&, size_t) override { return 2; }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath indexPath) override;
  std::optional<std::string> titleForHeader(platform::TableView&, size_t section) override;
  std::optional<std::string> titleForFooter(platform::TableView&, size_t section) override;
  void didSelectRow(platform::TableView&, platform::IndexPath indexPath) override;
  bool shouldReturn(platform::TextField& field) override;
  void selectedIndex(SelectionListViewController& list, size_t index, int reference) override;

 private:
  void refreshFileList();

  CorvaneAppDelegate& app_;
  platform::Switch useDropbox_;
  platform::TextField directory_;
  // Both indexes start at 0, the first entry of their list, until they are set.
  size_t timeoutIndex_ = 0;
  size_t clipboardIndex_ = 0;
  // Shared so that deferred work can hold it weakly and see that the controller is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane

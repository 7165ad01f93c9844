#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppClock.h"
#include "app/ClipboardClearer.h"
#include "app/FileSyncDriver.h"
#include "app/Navigator.h"
#include "app/Settings.h"
#include "app/URLOpener.h"
#include "platform/ui/Application.h"
#include "ui/RatingPrompt.h"

namespace corvane {

namespace platform {
class NavigationController;
class Pasteboard;
class UserDefaults;
class ViewController;
}  // namespace platform
class FileManager;
class MainViewController;
class PendingSave;

// The root of the user interface. It launches Corvane, decides which of the
// top-level screens is shown (the main screen with the file list, the open
// database, or the unlock prompt), locks the open database after an absence
// longer than the "timeout" setting, empties the clipboard after the
// "clipboard" setting, takes files handed over from outside, and saves what
// is unsaved before a database is closed or Corvane ends. Main thread only.
class CorvaneAppDelegate : public platform::ApplicationDelegate, public Navigator {
 public:
  // How the database screens are made (default: the real screens).
  struct DatabaseScreenFactory {
    std::function<std::shared_ptr<platform::ViewController>(Navigator&)> kdbView;
    std::function<std::shared_ptr<platform::ViewController>(Navigator&, const std::string& filename, bool remote)>
        passwordView;
    std::function<std::shared_ptr<platform::ViewController>(Navigator&, const std::string& filename,
                                                            std::shared_ptr<platform::ViewController> kdbView)>
        unlockView;
  };

  // What the delegate works with; tests replace any of it.
  struct Environment {
    // The settings store (default: the process-wide one).
    platform::UserDefaults* settingsStore = nullptr;
    // The pasteboard (default: the general one, mirrored to the desktop clipboard).
    platform::Pasteboard* pasteboard = nullptr;
    // The clock (default: steady time and the main run loop's timers).
    std::shared_ptr<AppClock> clock;
    // Makes the file manager at launch (default: over the documents folder).
    std::function<std::shared_ptr<FileManager>()> makeFileManager;
    // The Dropbox synchronisation (default: none in this build).
    std::unique_ptr<FileSyncDriver> fileSync;
    // The program's version, shown in the settings' footer.
    std::string version;
    // The database screens (tests put stand-ins in their place).
    DatabaseScreenFactory screens;
  };

  static constexpr char kErrorSavingFile[] = "Error Saving File";
  static constexpr char kQuitWithoutSaving[] = "Quit Without Saving";
  static constexpr char kStay[] = "Stay";
  static constexpr char kSavingTitle[] = "Saving";
  static constexpr char kWaitingTitle[] = "Please wait";
  static constexpr uint32_t kLastImage = 68;
  // Without a key pressed for this long the database locks even when the
  // terminal never loses focus; "Immediately" uses this floor for keys.
  static constexpr double kShortestKeyAbsence = 10;
  // How often an absence of keys is looked for, at most and at least.
  static constexpr double kInactivityCheckSeconds = 1;
  static constexpr double kLongestInactivityCheck = 60;

  CorvaneAppDelegate();
  explicit CorvaneAppDelegate(Environment environment);
  ~CorvaneAppDelegate() override;
  CorvaneAppDelegate(const CorvaneAppDelegate&) = delete;
  CorvaneAppDelegate& operator=(const CorvaneAppDelegate&) = delete;

  // The living delegate (how the screens reach it), or null.
  static CorvaneAppDelegate* delegate();

  // ---- The platform's callbacks ----
  void didFinishLaunching(platform::Application& application) override;
  void willResignActive(platform::Application& application) override;
  void didBecomeActive(platform::Application& application) override;
  // A file handed over (a path or a file:// address): copied into the
  // documents folder under its own name, then the file list refreshes.
  bool openURL(platform::Application& application, const std::string& url, const std::string& source) override;

  // ---- The navigator ----
  FileManager& fileManager() override { return *fileManager_; }
  std::shared_ptr<FileManager> sharedFileManager() override { return fileManager_; }
  void showMainView() override;
  void showKdb() override;
  void showKdbWithView(std::shared_ptr<platform::ViewController> kdbView) override;
  bool isEditable() const override;
  std::optional<std::string> loadImage(uint32_t index) override;
  void copyToPasteboard(const platform::SecretText& text, bool isPassword) override;
  void openURL(const std::string& url) override;
  void showNotice(const std::string& text) override;

  // ---- The terminal's additions ----
  // A key was pressed: the user is present.
  void userActivity();
  // Locks the open database when no key came for the "timeout" setting
  // (at least kShortestKeyAbsence); a timer calls it again when that could
  // happen.
  void checkInactivity();
  // Corvane is about to end: waits for a running file operation, saves
  // unsaved changes behind the busy view, empties a pending clipboard, closes
  // the database, then calls `quit`. When saving fails and the user is there
  // to answer (`interactive`), "Error Saving File" offers to stay.
  void willTerminate(bool interactive, std::function<void()> quit);
  // The refresh key: the file list rescans the documents folder when it is shown.
  void refresh();
  // Where notices go (the terminal's status line); the last one is kept.
  void setNoticeHandler(std::function<void(const std::string&)> handler) { noticeHandler_ = std::move(handler); }
  const std::string& lastNotice() const { return lastNotice_; }

  // ---- What the screens share ----
  Settings& settings() { return settings_; }
  FileSyncDriver& fileSync() { return *fileSync_; }
  void setFileSync(std::unique_ptr<FileSyncDriver> sync);
  const std::string& version() const { return version_; }
  MainViewController* mainView() const { return mainView_.get(); }
  platform::ViewController* currentViewController() const { return current_.get(); }
  bool isShowingDatabase() const { return current_ && current_ == kdbView_; }
  // The password prompt presented last (the file list sets it).
  const std::shared_ptr<platform::ViewController>& passwordView() const { return passwordView_; }
  void setPasswordView(std::shared_ptr<platform::ViewController> view) { passwordView_ = std::move(view); }
  platform::NavigationController* localNavigationController() const { return navigation_.get(); }
  RatingPrompt& ratingPrompt() { return rating_; }
  const DatabaseScreenFactory& screens() const { return screens_; }

 private:
  void setCurrent(std::shared_ptr<platform::ViewController> screen);
  void dismissOverlays();
  void closeDatabaseAndShowMain();
  void lock();
  // Runs `then` once no file operation runs (the screens show a busy view
  // while one does), at once when none runs.
  void whenIdle(std::function<void()> then);
  // Saves unsaved changes of the open database behind the busy view, then
  // calls `done` with whether nothing is left unsaved.
  void saveIfDirty(std::function<void(bool saved, const std::string& failure)> done);
  void showSaveError(const std::string& failure, std::function<void()> quitAnyway);
  void refreshFileList();

  platform::UserDefaults& store_;
  Settings settings_;
  platform::Pasteboard& pasteboard_;
  std::shared_ptr<AppClock> clock_;
  std::function<std::shared_ptr<FileManager>()> makeFileManager_;
  std::unique_ptr<FileSyncDriver> fileSync_;
  std::string version_;
  DatabaseScreenFactory screens_;
  RatingPrompt rating_;
  ClipboardClearer clipboard_;
  URLOpener urlOpener_;

  platform::Application* application_ = nullptr;
  std::shared_ptr<FileManager> fileManager_;
  std::shared_ptr<platform::NavigationController> navigation_;
  std::shared_ptr<platform::ViewController> current_;
  std::shared_ptr<MainViewController> mainView_;
  std::shared_ptr<platform::ViewController> kdbView_;
  std::shared_ptr<platform::ViewController> passwordView_;
  std::shared_ptr<PendingSave> pendingSave_;
  std::optional<double> backgroundDate_;
  double lastActivity_ = 0;
  AppClock::TimerId inactivityTimer_ = 0;
  bool closing_ = false;
  std::function<void(const std::string&)> noticeHandler_;
  std::string lastNotice_;
  // Waits on the run loop hold it weakly: they do nothing once the delegate is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane

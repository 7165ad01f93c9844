/*
 * Implements the application root. It chooses the top-level screen, locks the database after
 * inactivity, and saves before closing or quitting. Construction fills in defaults for every
 * missing dependency, and launch builds the navigation controller before the first screen is set.
 * Closing, locking and quitting all first wait in whenIdle until no busy view or save is running.
 * Closing and quitting then go through saveIfDirty. The closing_ flag keeps a second close or lock
 * from queuing behind one that is already waiting. Deferred run-loop work holds alive_ weakly, so
 * it does nothing once the delegate is destroyed.
 */
#include "app/CorvaneAppDelegate.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/AppNotifications.h"
#include "app/DatabaseScreens.h"
#include "app/FileViewController.h"
#include "app/MainViewController.h"
#include "app/NoFileSync.h"
#include "app/PendingSave.h"
#include "files/FileManager.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BusyOverlay.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

namespace corvane {
namespace {

// The most recently constructed delegate, returned by delegate(); the destructor clears it only if
// it still points at that instance.
CorvaneAppDelegate* living = nullptr;
constexpr double kIdlePollSeconds = 0.05;
constexpr char kFileScheme[] = "file://";
constexpr char kImported[] = "Imported ";
constexpr char kCannotImport[] = "Cannot import ";

// Keeps the FileManager and its private settings store in one allocation when the data folder has
// its own catalogue store. Otherwise the manager is built over the given settings store.
std::shared_ptr<FileManager> defaultFileManager(platform::UserDefaults& settingsStore) {
  std::string dataDir = FileManager::defaultDataDir();
  std::optional<std::string> storePath = FileManager::catalogueStorePath(dataDir);
  if (!storePath) return std::make_shared<FileManager>(dataDir, settingsStore);
  // A folder of its own keeps its catalogue in a store of its own, kept alive with the file manager.
  struct Owner {
    platform::UserDefaults store;
    FileManager fileManager;
    Owner(const std::string& path, const std::string& dir) : store(path), fileManager(dir, store) {}
  };
  auto owner = std::make_shared<Owner>(*storePath, dataDir);
  // The aliasing constructor hands out a pointer to the manager that shares ownership of Owner, so
  // the store lives exactly as long as the manager is referenced.
  return std::shared_ptr<FileManager>(owner, &owner->fileManager);
}

// A modal alert whose buttons run actions.
class ActionAlert : public platform::AlertView, public platform::AlertViewDelegate {
 public:
  // Button indexes map straight onto actions: 0 is the cancel button and 1 onward are the others
  // in order. A missing or null entry does nothing.
  ActionAlert(std::string title, std::string message, std::string cancel, std::vector<std::string> others,
              std::vector<std::function<void()>> actions)
      : AlertView(std::move(title), std::move(message), nullptr, std::move(cancel), std::move(others)),
        actions_(std::move(actions)) {
    setDelegate(this);
  }
  void didDismissWithButtonIndex(platform::AlertView&, size_t index) override {
    if (index < actions_.size() && actions_[index]) actions_[index]();
  }

 private:
  std::vector<std::function<void()>> actions_;
};

}  // namespace

CorvaneAppDelegate::CorvaneAppDelegate() : CorvaneAppDelegate(Environment{}) {}

// A missing dependency in the environment is replaced by the process-wide or default one. The
// opener drops URLs until launch sets application_.
CorvaneAppDelegate::CorvaneAppDelegate(Environment environment)
    : store_(environment.settingsStore ? *environment.settingsStore : platform::UserDefaults::standardUserDefaults()),
      settings_(store_),
      pasteboard_(environment.pasteboard ? *environment.pasteboard : platform::Pasteboard::generalPasteboard()),
      clock_(environment.clock ? std::move(environment.clock) : std::make_shared<RunLoopClock>()),
      makeFileManager_(std::move(environment.makeFileManager)),
      fileSync_(environment.fileSync ? std::move(environment.fileSync) : std::make_unique<NoFileSync>()),
      version_(std::move(environment.version)),
      screens_(std::move(environment.screens)),
      rating_(store_, version_),
      clipboard_(pasteboard_, settings_, *clock_),
      urlOpener_(
          [this](const std::string& url) {
            if (application_) application_->openURL(url);
          },
          [this](const std::string& text) { showNotice(text); }) {
  // These defaults capture this or free functions, so they are filled in after the members exist.
  if (!makeFileManager_) makeFileManager_ = [this] { return defaultFileManager(store_); };
  if (!screens_.kdbView) screens_.kdbView = makeKdbView;
  if (!screens_.passwordView) screens_.passwordView = makePasswordView;
  if (!screens_.unlockView) screens_.unlockView = makeUnlockView;
  living = this;
}

// The pending timer's callback captures this, so it must be cancelled before the delegate is gone.
CorvaneAppDelegate::~CorvaneAppDelegate() {
  if (inactivityTimer_) clock_->cancel(inactivityTimer_);
  if (living == this) living = nullptr;
}

CorvaneAppDelegate* CorvaneAppDelegate::delegate() { return living; }

// ---- Launch ----

void CorvaneAppDelegate::didFinishLaunching(platform::Application& application) {
  application_ = &application;
  rating_.appLaunched();
  settings_.registerDefaults();
  navigation_ = std::make_shared<platform::NavigationController>();
  navigation_->setNavigationBarHidden(true);
  // navigation_ must exist before showMainView, because setCurrent pushes into it.
  application.window().setRootViewController(navigation_);
  // The file list reads the file manager when it is built.
  fileManager_ = makeFileManager_();
  showMainView();
  application.window().makeKeyAndVisible();
  // Starts the inactivity count at launch and arms the first timer.
  lastActivity_ = clock_->now();
  checkInactivity();
}

// ---- Top-level screens ----

void CorvaneAppDelegate::setCurrent(std::shared_ptr<platform::ViewController> screen) {
  current_ = std::move(screen);
  // Replaces the whole stack without animation, so no earlier screen stays underneath.
  navigation_->setViewControllers({current_}, false);
}

void CorvaneAppDelegate::dismissOverlays() {
  // A screen presented over the database (an editor) must not stay above what replaces it.
  if (navigation_ && navigation_->presentedController()) navigation_->dismissModalViewController(false);
  if (application_) application_->window().editMenu().hide();
}

void CorvaneAppDelegate::showMainView() {
  platform::log("showMainView");
  // Already showing the main screen, so there is nothing to close.
  if (current_ && current_ == mainView_) return;
  // A close or lock is already waiting; a second request is dropped rather than queued.
  if (closing_) return;
  closing_ = true;
  whenIdle([this] {
    saveIfDirty([this](bool saved, const std::string& failure) {
      closing_ = false;
      // When saving fails the database stays open and the error alert offers no quit action.
      if (!saved) return showSaveError(failure, nullptr);
      closeDatabaseAndShowMain();
    });
  });
}

void CorvaneAppDelegate::closeDatabaseAndShowMain() {
  dismissOverlays();
  kdbView_.reset();
  passwordView_.reset();
  // Closing means dropping the screens that hold the database and detaching the reader from the
  // file manager.
  if (fileManager_) fileManager_->set_kdbReader(nullptr);
  mainView_ = std::make_shared<MainViewController>(*this);
  setCurrent(mainView_);
}

void CorvaneAppDelegate::showKdb() {
  platform::log("showKdb");
  // A second request while the database is current would stack a fresh view, so it is ignored.
  if (isShowingDatabase()) return;
  auto kdbView = screens_.kdbView(*this);
  rating_.userDidSignificantEvent();
  showKdbWithView(std::move(kdbView));
}

void CorvaneAppDelegate::showKdbWithView(std::shared_ptr<platform::ViewController> kdbView) {
  dismissOverlays();
  mainView_.reset();
  kdbView_ = std::move(kdbView);
  setCurrent(kdbView_);
  lastActivity_ = clock_->now();
  checkInactivity();
}

bool CorvaneAppDelegate::isEditable() const { return fileManager_ && fileManager_->_editable(); }

std::optional<std::string> CorvaneAppDelegate::loadImage(uint32_t index) {
  // Indexes 0 through 68 map to their decimal text, for example 68 gives "68"; 69 and above give
  // nothing.
  if (index > kLastImage) return std::nullopt;
  return std::to_string(index);
}

void CorvaneAppDelegate::copyToPasteboard(const platform::SecretText& text, bool isPassword) {
  clipboard_.copy(text, isPassword);
}

void CorvaneAppDelegate::openURL(const std::string& url) { urlOpener_.open(url); }

void CorvaneAppDelegate::showNotice(const std::string& text) {
  lastNotice_ = text;
  if (noticeHandler_) noticeHandler_(text);
}

void CorvaneAppDelegate::setFileSync(std::unique_ptr<FileSyncDriver> sync) {
  fileSync_ = sync ? std::move(sync) : std::make_unique<NoFileSync>();
}

// ---- Auto-lock ----

void CorvaneAppDelegate::willResignActive(platform::Application&) {
  backgroundDate_ = clock_->now();
  platform::log("Background time");
}

void CorvaneAppDelegate::didBecomeActive(platform::Application&) {
  platform::log("applicationDidBecomeActive");
  platform::NotificationCenter::defaultCenter().postNotificationName(kApplicationDidBecomeActiveNotification);
  double now = clock_->now();
  // Clears the date, so a second activation without a resign in between cannot lock again.
  std::optional<double> since = std::exchange(backgroundDate_, std::nullopt);
  lastActivity_ = now;
  // Nothing locks unless the database is on screen and the app really went to the background.
  if (!isShowingDatabase() || !since) return;
  double elapsed = now - *since;
  double limit = static_cast<double>(settings_.timeout());
  // For example, a timeout of 300 s and 301 s away locks, while exactly 300 s does not.
  if (elapsed <= limit) return;
  lock();
}

void CorvaneAppDelegate::userActivity() { lastActivity_ = clock_->now(); }

void CorvaneAppDelegate::checkInactivity() {
  // A timeout of 0 still waits 10 s without keys before locking.
  double limit = std::max(static_cast<double>(settings_.timeout()), kShortestKeyAbsence);
  double idle = clock_->now() - lastActivity_;
  if (isShowingDatabase() && idle > limit) lock();
  // Look again when the limit could be reached, and at least every minute (the setting may change).
  double next = std::clamp(limit - idle, kInactivityCheckSeconds, kLongestInactivityCheck);
  if (inactivityTimer_) clock_->cancel(inactivityTimer_);
  inactivityTimer_ = clock_->schedule(next, [this] {
    // The timer has fired, so its id is cleared before checkInactivity would try to cancel it.
    inactivityTimer_ = 0;
    checkInactivity();
  });
}

void CorvaneAppDelegate::lock() {
  // Shares the guard with showMainView, so a lock and a close never wait at the same time.
  if (closing_) return;
  closing_ = true;
  // A save running on the tree must end before the database screen goes away.
  whenIdle([this] {
    closing_ = false;
    // The state may have changed while waiting, for example the main view may already be shown.
    if (!isShowingDatabase() || !fileManager_) return;
    platform::log("locking the open database");
    // The unlock prompt keeps kdbView_ alive so a correct password can bring the same screen back.
    // Once the prompt is current, isShowingDatabase becomes false.
    auto unlock = screens_.unlockView(*this, fileManager_->_filename(), kdbView_);
    dismissOverlays();
    setCurrent(std::move(unlock));
  });
}

// ---- Waiting and saving ----

void CorvaneAppDelegate::whenIdle(std::function<void()> then) {
  // Busy means the window shows a busy view or the last started save still runs.
  bool busy = (application_ && application_->window().isBusy()) || (pendingSave_ && pendingSave_->isRunning());
  if (!busy) return then();
  std::weak_ptr<bool> alive = alive_;
  // Checks again every kIdlePollSeconds for as long as work stays busy, then runs then exactly
  // once.
  platform::RunLoop::main().addTimer(kIdlePollSeconds, false, [this, alive, then = std::move(then)]() mutable {
    if (alive.lock()) whenIdle(std::move(then));
  });
}

void CorvaneAppDelegate::saveIfDirty(std::function<void(bool, const std::string&)> done) {
  // With no open, dirty and editable database, done runs synchronously with success and an empty
  // failure.
  if (!fileManager_ || !fileManager_->_kdbReader() || !fileManager_->_dirty() || !fileManager_->_editable())
    return done(true, {});
  auto busy = std::make_shared<platform::BusyOverlay>(kSavingTitle);
  busy->show();
  auto save = std::make_shared<PendingSave>(fileManager_, nullptr);
  PendingSave* raw = save.get();
  // The callback captures a raw pointer, because capturing save itself would make the save own
  // itself.
  save->setDone([this, busy, done, raw](bool saved, const std::string& failure) {
    busy->dismiss();
    // The operation is still winding down inside this callback; let it go on the next turn.
    std::weak_ptr<bool> alive = alive_;
    platform::RunLoop::main().performOnNextTurn([this, alive, raw] {
      // Only the save this callback belongs to is released; a newer pendingSave_ is left alone.
      if (alive.lock() && pendingSave_.get() == raw) pendingSave_.reset();
    });
    done(saved, failure);
  });
  // Stored before start, so whenIdle sees the save as running and the deferred reset finds it.
  pendingSave_ = std::move(save);
  pendingSave_->start();
}

void CorvaneAppDelegate::showSaveError(const std::string& failure, std::function<void()> quitAnyway) {
  std::shared_ptr<platform::AlertView> alert;
  // With a quit action, "Stay" (cancel, index 0) does nothing and "Quit Without Saving" (index 1)
  // runs it. Without one, a single OK runs nothing.
  if (quitAnyway)
    alert = std::make_shared<ActionAlert>(kErrorSavingFile, failure, kStay, std::vector<std::string>{kQuitWithoutSaving},
                                          std::vector<std::function<void()>>{nullptr, std::move(quitAnyway)});
  else
    alert = std::make_shared<ActionAlert>(kErrorSavingFile, failure, "OK", std::vector<std::string>{},
                                          std::vector<std::function<void()>>{});
  alert->show();
}

void CorvaneAppDelegate::willTerminate(bool interactive, std::function<void()> quit) {
  // Clears a pending clipboard and closes the database before flushing settings, then hands
  // control to quit.
  auto finish = [this, quit] {
    clipboard_.clearPendingNow();
    if (fileManager_) fileManager_->set_kdbReader(nullptr);
    store_.synchronize();
    quit();
  };
  if (closing_) {
    // A close or lock is waiting already; quitting takes over once it is done.
    closing_ = false;
  }
  whenIdle([this, interactive, finish] {
    saveIfDirty([this, interactive, finish](bool saved, const std::string& failure) {
      if (saved) return finish();
      platform::log("quitting with unsaved changes");
      // With nobody to answer, Corvane quits even though changes stay unsaved.
      if (!interactive) return finish();
      showSaveError(failure, finish);
    });
  });
}

// ---- Files handed over ----

bool CorvaneAppDelegate::openURL(platform::Application&, const std::string& url, const std::string&) {
  std::string path = url.rfind(kFileScheme, 0) == 0 ? url.substr(sizeof kFileScheme - 1) : url;
  if (!fileManager_) return false;
  // The handed-over file's own name, used only in the failure notice.
  std::string shown = std::filesystem::path(path).filename().string();
  try {
    std::string name = fileManager_->importFile(path);
    // Success reports the name importFile returns, which can differ from the handed-over one.
    showNotice(kImported + name);
  } catch (const NamedException& failure) {
    platform::logf("cannot import %s: %s", path.c_str(), failure.what());
    showNotice(kCannotImport + shown + ": " + failure.reason());
    return false;
  }
  // Only a successful import rescans the list.
  refreshFileList();
  return true;
}

void CorvaneAppDelegate::refresh() {
  // Unlike refreshFileList, this acts only while the main screen is the current one.
  if (current_ && current_ == mainView_ && mainView_->fileView()) mainView_->fileView()->refresh();
}

void CorvaneAppDelegate::refreshFileList() {
  if (mainView_ && mainView_->fileView()) mainView_->fileView()->RefreshDirectory();
}

}  // namespace corvane

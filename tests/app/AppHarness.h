/*
 * Supplies fixtures for application tests: ManualClock replaces real time, StandInList stands in
 * for the database screens, FakeSync records file-sync calls, and AppHarness assembles them. SetUp
 * prepares the Documents folder and a settings store in a temporary directory. A test may change
 * the store, then calls launch(), which builds the environment, installs the delegate, finishes
 * launching and only then creates the headless driver. TearDown releases these in the reverse
 * order and runs the main loop once before restoring logging.
 */
#pragma once

// A launched application over a temporary documents folder and settings
// store, a pasteboard of its own, a clock the test steps by hand and stand-ins
// for the database screens, driven by the headless driver.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppClock.h"
#include "app/AppNotifications.h"
#include "app/CorvaneAppDelegate.h"
#include "app/FileSyncDriver.h"
#include "files/FileManager.h"
#include "files/KFile.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "support/TestFiles.h"

namespace corvane::apptest {

// Time that moves only when the test says so; due waits run in order.
class ManualClock : public AppClock {
 public:
  double now() const override { return now_; }
  // Ids start at 1 and only grow; the deadline is now plus the delay, so a zero delay falls due on
  // the next advance(0).
  TimerId schedule(double seconds, std::function<void()> task) override {
    TimerId id = ++next_;
    timers_[id] = {now_ + seconds, std::move(task)};
    return id;
  }
  void cancel(TimerId timer) override { timers_.erase(timer); }
  // Repeats picking the earliest timer due by the end time, so a task scheduled by a running task
  // inside the window also runs. Equal deadlines run in id order, because the map iterates by id
  // and the comparison is strict. Example: at 1000 with timers at 1005 and 1003, advance(10) runs
  // 1003, then 1005, and ends at 1010.
  void advance(double seconds) {
    double end = now_ + seconds;
    for (;;) {
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.first <= end && (due == timers_.end() || it->second.first < due->second.first)) due = it;
      if (due == timers_.end()) break;
      // max keeps time from moving back when a deadline already lies in the past.
      now_ = std::max(now_, due->second.first);
      // The task is moved out and erased before it runs, so it may schedule or cancel timers
      // without invalidating the iterator.
      auto task = std::move(due->second.second);
      timers_.erase(due);
      task();
    }
    // The clock ends exactly at the requested time, whether or not any timer fell due.
    now_ = end;
  }

 private:
  double now_ = 1000;
  TimerId next_ = 0;
  std::map<TimerId, std::pair<double, std::function<void()>>> timers_;
};

// A list screen that pushes a screen of the same kind for every row.
class StandInList : public platform::TableViewController {
 public:
  StandInList(std::string title, std::vector<std::string> rows) : rows_(std::move(rows)) { setTitle(std::move(title)); }
  size_t numberOfRows(platform::TableView&, size_t) override { return rows_.size(); }
  std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView&, platform::IndexPath p) override {
    auto cell = std::make_shared<platform::TableViewCell>();
    cell->setText(rows_[p.row]);
    return cell;
  }
  void didSelectRow(platform::TableView&, platform::IndexPath p) override {
    // A set onSelect takes over selection. Otherwise, if there is a navigation controller, a new
    // list titled by the row is pushed, with the single row "Entry of " plus the row.
    if (onSelect) return onSelect(rows_[p.row]);
    if (auto* nav = navigationController())
      nav->pushViewController(std::make_shared<StandInList>(rows_[p.row], std::vector<std::string>{"Entry of " + rows_[p.row]}), true);
  }
  std::function<void(const std::string&)> onSelect;

 private:
  std::vector<std::string> rows_;
};

// The Dropbox side as the file list sees it, with the calls it received.
class FakeSync : public FileSyncDriver {
 public:
  bool linked = false;
  int passes = 0;
  std::vector<std::string> found, deleted, renamed;
  bool isAvailable() const override { return true; }
  bool isLinked() const override { return linked; }
  // The completion callback is dropped, so a pass never finishes; only the count of passes is
  // kept.
  void startPass(std::function<void()>) override { ++passes; }
  void fileFound(const KFile& record) override { found.push_back(record.filename); }
  void deleteRemoteFile(const std::string& name) override { deleted.push_back(name); }
  void renameFile(const std::string& from, const std::string& to) override { renamed.push_back(from + ">" + to); }
  // Linking always succeeds, and done is called before link returns.
  void link(platform::ViewController&, std::function<void(bool)> done) override {
    linked = true;
    done(true);
  }
  void unlink() override { linked = false; }
};

class AppHarness : public ::testing::Test {
 protected:
  std::filesystem::path documents() const { return dir_.path() / "Documents"; }

  void SetUp() override {
    platform::RunLoop::main();  // this thread is the main thread, as in the program
    // Log output is discarded for the whole test.
    platform::setLogSink([](std::string_view) {});
    std::filesystem::create_directories(documents());
    store_ = std::make_unique<platform::UserDefaults>((dir_.path() / "settings.plist").string());
  }
  void TearDown() override {
    // The driver is released first, and the delegate is detached before it and the application are
    // destroyed, so the application holds no pointer to a freed delegate. The single main-loop
    // turn that follows runs steps still queued before logging is restored.
    driver_.reset();
    if (app_) app_->setDelegate(nullptr);
    delegate_.reset();
    app_.reset();
    platform::RunLoop::main().runOnce(0);
    platform::setLogSink({});
  }

  // Launches with the given Dropbox side (none: a build without Dropbox).
  void launch(std::unique_ptr<FileSyncDriver> sync = nullptr) {
    CorvaneAppDelegate::Environment env;
    env.settingsStore = store_.get();
    env.pasteboard = &pasteboard_;
    env.clock = clock_;
    env.version = "9.9 (test)";
    env.fileSync = std::move(sync);
    std::string docs = documents().string();
    // Each call builds a new FileManager over the Documents folder and the shared store; the path
    // is captured by value.
    env.makeFileManager = [this, docs] { return std::make_shared<FileManager>(docs, *store_); };
    env.screens.kdbView = [this](Navigator&) {
      auto root = std::make_shared<StandInList>("Groups", std::vector<std::string>{"Internet", "eMail"});
      // Counts the times the database view was built.
      kdbViews_++;
      return std::make_shared<platform::NavigationController>(root);
    };
    env.screens.passwordView = [](Navigator&, const std::string& filename, bool) {
      auto prompt = std::make_shared<StandInList>("Password of File " + filename, std::vector<std::string>{"Open", "Cancel"});
      StandInList* raw = prompt.get();
      // The prompt is captured as a raw pointer because the prompt owns this lambda; capturing the
      // shared pointer would keep the prompt alive through itself. "Open" posts the OK
      // notification with the prompt as its object; any other row posts Cancel.
      prompt->onSelect = [raw](const std::string& row) {
        auto& center = platform::NotificationCenter::defaultCenter();
        if (row == "Open")
          center.postNotificationName(kDismissModalViewOKNotification, static_cast<platform::ViewController*>(raw));
        else
          center.postNotificationName(kDismissModalViewCancelNotification);
      };
      return prompt;
    };
    env.screens.unlockView = [](Navigator& navigator, const std::string&, std::shared_ptr<platform::ViewController> kdb) {
      auto prompt = std::make_shared<StandInList>("Unlock", std::vector<std::string>{"Right password", "Cancel"});
      // The navigator is captured by reference, so this prompt must not be used after that
      // Navigator is gone.
      prompt->onSelect = [&navigator, kdb](const std::string& row) {
        if (row == "Right password") navigator.showKdbWithView(kdb);
        else navigator.showMainView();
      };
      return prompt;
    };
    app_ = std::make_unique<platform::Application>();
    delegate_ = std::make_unique<CorvaneAppDelegate>(std::move(env));
    app_->setDelegate(delegate_.get());
    app_->finishLaunching();
    // The driver is created only after launching finished.
    driver_ = std::make_unique<platform::HeadlessDriver>(*app_);
  }

  // Opens the first file of the list through the stand-in prompt.
  void openDatabase(const std::string& title) {
    driver().tap(title);
    ASSERT_TRUE(driver().waitFor("Open"));
    driver().tap("Open");
    ASSERT_TRUE(driver().waitFor("Internet")) << driver().screen();
  }

  void addFile(const std::string& name, const std::string& content = "x") {
    test::writeFile(documents() / name, std::vector<uint8_t>(content.begin(), content.end()));
  }

  platform::HeadlessDriver& driver() { return *driver_; }
  CorvaneAppDelegate& delegate() { return *delegate_; }
  platform::Application& app() { return *app_; }

  test::TempDir dir_;
  std::unique_ptr<platform::UserDefaults> store_;
  platform::Pasteboard pasteboard_{nullptr};
  // Shared with the delegate through env.clock, so advance() here fires the application's timers.
  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  std::unique_ptr<platform::Application> app_;
  std::unique_ptr<CorvaneAppDelegate> delegate_;
  std::unique_ptr<platform::HeadlessDriver> driver_;
  int kdbViews_ = 0;
};

}  // namespace corvane::apptest

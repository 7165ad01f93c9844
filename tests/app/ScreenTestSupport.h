#pragma once

// What the database screen tests share: a navigator standing in for the
// application shell over a real file manager in a temporary data folder, the
// headless driver, fixtures copied in, a one-shot HTTP server for remote
// opens, and keepassxc-cli as the independent reader of saved files.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/DatabaseScreens.h"
#include "app/Navigator.h"
#include "app/AppNotifications.h"
#include "files/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SecretText.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestFiles.h"

namespace corvane::testing {

// The shell as the screens see it: the main screen is a plain screen titled
// "Files"; the database screen and the lock prompt become the window's only
// screen; copies and opened addresses are recorded.
class TestNavigator : public Navigator {
 public:
  static constexpr const char* kFilesTitle = "Files";

  TestNavigator(const std::string& dataDir, const std::string& storePath)
      : store_(storePath), files_(std::make_shared<FileManager>(dataDir, store_)) {}

  FileManager& fileManager() override { return *files_; }
  std::shared_ptr<FileManager> sharedFileManager() override { return files_; }
  void showMainView() override {
    ++mainViews;
    files_->set_kdbReader(nullptr);
    auto files = std::make_shared<platform::ViewController>();
    files->setTitle(kFilesTitle);
    setRoot(files);
  }
  void showKdb() override {
    kdbView = makeKdbView(*this);
    setRoot(kdbView);
  }
  void showKdbWithView(std::shared_ptr<platform::ViewController> view) override {
    shownAgain = view;
    setRoot(std::move(view));
  }
  bool isEditable() const override { return files_->_editable(); }
  std::optional<std::string> loadImage(uint32_t index) override {
    if (index > 68) return std::nullopt;
    return std::to_string(index);
  }
  void copyToPasteboard(const platform::SecretText& text, bool isPassword) override {
    pasted = std::string(text.view());
    pastedAsPassword = isPassword;
  }
  void openURL(const std::string& url) override { opened.push_back(url); }
  void showNotice(const std::string& text) override { notices.push_back(text); }

  // The file list's part: presents the prompt, and when it reports success
  // dismisses it and shows the database.
  std::shared_ptr<platform::ViewController> presentPasswordView(const std::string& name, bool remote) {
    showMainView();
    auto prompt = makePasswordView(*this, name, remote);
    platform::ViewController* raw = prompt.get();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver(this, kDismissModalViewOKNotification, raw, [this, raw](const platform::Notification&) {
      ++opens;
      raw->dismissModalViewController(false);
      showKdb();
    });
    center.addObserver(this, kDismissModalViewCancelNotification, nullptr, [raw](const platform::Notification&) {
      raw->dismissModalViewController(false);
    });
    root_->presentModalViewController(prompt, false);
    return prompt;
  }

  ~TestNavigator() override { platform::NotificationCenter::defaultCenter().removeObserver(this); }

  int mainViews = 0;
  int opens = 0;
  std::shared_ptr<platform::ViewController> kdbView;
  std::shared_ptr<platform::ViewController> shownAgain;
  std::optional<std::string> pasted;
  bool pastedAsPassword = false;
  std::vector<std::string> opened;
  std::vector<std::string> notices;

 private:
  void setRoot(std::shared_ptr<platform::ViewController> screen) {
    root_ = std::make_shared<platform::NavigationController>(std::move(screen));
    root_->setNavigationBarHidden(true);
    platform::Application::shared().window().setRootViewController(root_);
  }

  platform::UserDefaults store_;
  std::shared_ptr<FileManager> files_;
  std::shared_ptr<platform::NavigationController> root_;
};

// One test's world: the application, its driver, a data folder and the navigator.
class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CORVANE_REQUIRE_FIXTURES();
    data_ = std::make_unique<test::TempDir>();
    std::filesystem::create_directories(data_->path() / "data");
    navigator_ = std::make_unique<TestNavigator>(data_->file("data"), data_->file("settings.plist"));
    navigator_->showMainView();
  }
  void TearDown() override {
    if (navigator_) platform::Application::shared().window().setRootViewController(nullptr);
    navigator_.reset();
  }

  std::string dataDir() const { return data_->file("data"); }
  std::string dataFile(const std::string& name) const { return data_->file("data/" + name); }
  // Copies a fixture (and its key file, if any) into the data folder, under another name if given.
  void addFixture(const std::string& fixture, const std::string& as = {}) {
    std::string name = as.empty() ? fixture : as;
    std::filesystem::copy_file(test::fixturesDir() / fixture, dataFile(name));
    if (std::filesystem::exists(test::fixturesDir() / (fixture + ".key")))
      std::filesystem::copy_file(test::fixturesDir() / (fixture + ".key"), dataFile(name + ".key"));
  }
  // Opens a database through the prompt, as a user would.
  void openThroughPrompt(const std::string& name, const std::string& password) {
    navigator_->presentPasswordView(name, false);
    driver_.type(password).pressReturn();
    ASSERT_TRUE(driver_.waitFor("Passwords", 60)) << driver_.screen();
  }
  // Opens a database directly through the file manager and shows its screen.
  void openDirectly(const std::string& name, const std::string& password) {
    navigator_->fileManager().readFile(name, platform::SecretText(password));
    navigator_->showKdb();
  }
  // Runs the main loop until a running save or open has delivered its result.
  bool settle(double seconds = 30) {
    return platform::RunLoop::main().runUntil([] { return !platform::Application::shared().window().isBusy(); }, seconds);
  }

  platform::Application app_;
  platform::HeadlessDriver driver_{app_};
  std::unique_ptr<test::TempDir> data_;
  std::unique_ptr<TestNavigator> navigator_;
};

// keepassxc-cli's view of one entry ("show -s"), or nothing when it cannot open the file.
inline std::optional<std::string> keepassxcShow(const std::string& file, const std::string& password, const std::string& entryPath) {
  if (test::runCommand("command -v keepassxc-cli >/dev/null").status != 0) return std::nullopt;
  test::TempDir dir;
  { std::ofstream(dir.file("pw")) << password << "\n"; }
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  auto result = test::runCommand("keepassxc-cli show -q -s " + quote(file) + " " + quote(entryPath) + " < " + quote(dir.file("pw")) + " 2>&1");
  if (result.status != 0) return std::nullopt;
  return result.output;
}

// keepassxc-cli's listing of the whole tree ("ls -R"), or nothing.
inline std::optional<std::string> keepassxcList(const std::string& file, const std::string& password) {
  if (test::runCommand("command -v keepassxc-cli >/dev/null").status != 0) return std::nullopt;
  test::TempDir dir;
  { std::ofstream(dir.file("pw")) << password << "\n"; }
  auto result = test::runCommand("keepassxc-cli ls -q -R '" + file + "' < '" + dir.file("pw") + "' 2>&1");
  if (result.status != 0) return std::nullopt;
  return result.output;
}

// While it lives, no regular file of this process can grow past 1 KiB: the
// next save of a database fails with "IOError", whoever runs the test
// (permissions do not stop root). SIGXFSZ is ignored so the write fails
// instead of ending the process.
class FailingSaves {
 public:
  FailingSaves() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = 1024;
    ::setrlimit(RLIMIT_FSIZE, &low);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
  }
  ~FailingSaves() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }
  FailingSaves(const FailingSaves&) = delete;
  FailingSaves& operator=(const FailingSaves&) = delete;

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

inline bool haveKeepassxc() { return test::runCommand("command -v keepassxc-cli >/dev/null").status == 0; }

// An HTTP server on 127.0.0.1 that answers every request with one status and
// body, until it goes away (each accept waits at most a second at a time).
class StatusServer {
 public:
  StatusServer(int status, std::vector<uint8_t> body = {}) : status_(status), body_(std::move(body)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    timeval timeout{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    thread_ = std::thread([this] { serve(); });
  }
  ~StatusServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve() {
    while (!stop_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      timeval timeout{2, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string head = "HTTP/1.1 " + std::to_string(status_) + (status_ == 200 ? " OK" : " Error") +
                         "\r\nContent-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n";
      if (status_ == 401) head += "WWW-Authenticate: Basic realm=\"corvane\"\r\n";
      head += "\r\n";
      std::string response = head + std::string(body_.begin(), body_.end());
      ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int status_;
  std::vector<uint8_t> body_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace corvane::testing

// Sharing the documents folder with a browser: the "Listening" alert and the transfer screen.

#include <gmock/gmock.h>

#include <regex>
#include <thread>

#include "AppHarness.h"
#include "app/FileUploadViewController.h"
#include "app/FileViewController.h"
#include "app/MainViewController.h"
#include "app/TransferServerSetup.h"
#include "platform/Subprocess.h"
#include "webserver/HTTPServer.h"

namespace corvane::apptest {
namespace {

using ::testing::HasSubstr;

// The run loop must keep turning during fetch, because the shared folder is served from it.
class Transfer : public AppHarness {
 protected:
  // GETs the page on a worker thread while the main run loop serves it.
  std::string fetch(const std::string& url) {
    std::string body;
    bool done = false;
    // curl runs on a worker thread with a five-second limit. done is set through a post, so it is
    // written on the main thread that runUntil checks.
    std::thread worker([&] {
      auto r = platform::Subprocess::run({"curl", "-s", "-m", "5", url}, "", true, 8);
      // A failed fetch gives an empty body, which the tests use to show that nothing is being
      // served any more.
      body = r ? r->output : "";
      platform::RunLoop::main().post([&] { done = true; });
    });
    platform::RunLoop::main().runUntil([&] { return done; }, 10);
    worker.join();
    return body;
  }
};

TEST_F(Transfer, ListeningServesTheFolderWhileTheAlertIsShown) {
  if (!platform::Subprocess::findExecutable("curl")) GTEST_SKIP() << "curl is needed";
  addFile("alpha.kdb");
  launch();
  driver().tap("+").choose("Upload From Desktop");
  auto alert = driver().layout().dialog;
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->title, "Listening");
  HTTPServer* server = delegate().mainView()->fileView()->sharingServer();
  ASSERT_TRUE(server && server->isRunning());
  uint16_t port = server->port();
  auto addresses = TransferServerSetup::addresses(port);
  // The expected message depends on whether the host has any network address, so the test passes
  // with or without one.
  if (addresses.empty()) {
    EXPECT_EQ(alert->message, "Start your WiFi adapter and try again");
  } else {
    EXPECT_EQ(alert->message, "Start upload process on your computer on " + TransferServerSetup::joined(addresses) +
                                  " to import/export KDB files.");
  }
  std::string page = fetch("http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_THAT(page, HasSubstr("<a href=\"alpha.kdb\">alpha.kdb</a>"));

  // A file uploaded meanwhile is listed once the sharing ends.
  addFile("uploaded.kdbx");
  driver().choose("Cancel");
  EXPECT_FALSE(server->isRunning());
  EXPECT_TRUE(driver().sees("uploaded"));
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(port) + "/"), "") << "nothing is served after the alert";

  // A second sharing asks for the same port again.
  driver().tap("+").choose("Upload From Desktop");
  EXPECT_EQ(server->port(), port);
  driver().choose("Cancel");
}

TEST_F(Transfer, TransferScreenShowsItsAddressAndDoneStopsIt) {
  if (!platform::Subprocess::findExecutable("curl")) GTEST_SKIP() << "curl is needed";
  addFile("alpha.kdb");
  launch();
  driver().tap("+").choose("Transfer Screen");
  ASSERT_TRUE(driver().waitFor("Upload File"));
  EXPECT_TRUE(driver().sees("Use the address below to import/export KDB files"));
  // The port is read only after "Initializing..." has gone, once the screen's server has started.
  ASSERT_TRUE(driver().waitUntilGone("Initializing..."));
  // The transfer screen is the top controller of a navigation controller presented over the local
  // one; each cast is checked before use.
  auto* screen = dynamic_cast<platform::NavigationController*>(delegate().localNavigationController()->presentedController().get());
  ASSERT_TRUE(screen);
  auto* transfer = dynamic_cast<FileUploadViewController*>(screen->topViewController());
  ASSERT_TRUE(transfer);
  uint16_t port = transfer->server()->port();
  EXPECT_GE(port, TransferServerSetup::kTransferScreenPort) << "8180 or a port above it, else any free one";
  auto addresses = TransferServerSetup::addresses(port);
  EXPECT_EQ(transfer->addressText(), addresses.empty() ? "No WiFi Connection" : TransferServerSetup::joined(addresses));
  EXPECT_THAT(fetch("http://127.0.0.1:" + std::to_string(port) + "/"), HasSubstr("alpha.kdb"));
  driver().tap("Done");
  ASSERT_TRUE(driver().waitUntilGone("Upload File"));
  // Tapping Done stops the server, so fetch gets an empty body.
  EXPECT_EQ(fetch("http://127.0.0.1:" + std::to_string(port) + "/"), "");
}

}  // namespace
}  // namespace corvane::apptest

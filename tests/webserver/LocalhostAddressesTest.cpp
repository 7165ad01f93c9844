#include "webserver/LocalhostAddresses.h"

#include <map>
#include <mutex>

#include "WebTestSupport.h"
#include "platform/NotificationCenter.h"
#include "webserver/HTTPServer.h"

namespace corvane {
namespace {

using Addresses = std::map<std::string, std::string>;

TEST(LocalhostAddresses, InterfacesCarryTheirIPv4Address) {
  auto addresses = LocalhostAddresses::interfaceAddresses();
  ASSERT_TRUE(addresses.count("lo")) << "no loopback interface";
  EXPECT_EQ(addresses["lo"], "127.0.0.1");
  for (const auto& [name, address] : addresses) {
    EXPECT_EQ(std::count(address.begin(), address.end(), '.'), 3) << name << " " << address;
  }
}

// The echo page is served by a server of our own on loopback; its failure
// only leaves out "www".
TEST(LocalhostAddresses, ListPostsTheDictionaryWithThePublicAddressWhenItCameBack) {
  test::TempDir root;
  test::writeText(root.path() / "ip", "203.0.113.7\n");
  HTTPServer echo;
  echo.setDocumentRoot(root.str());
  ASSERT_TRUE(echo.start());
  std::string base = "http://127.0.0.1:" + std::to_string(echo.port());

  std::mutex lock;
  std::vector<Addresses> posted;
  platform::NotificationCenter::defaultCenter().addObserver(
      &posted, kLocalhostAdressesResolvedNotification, nullptr, [&](const platform::Notification& n) {
        std::lock_guard<std::mutex> guard(lock);
        posted.push_back(std::any_cast<Addresses>(n.userInfo));
      });
  // On a worker thread, as the transfer screen runs it; this thread serves the page.
  test::runLoopWhile([&] {
    LocalhostAddresses::list(base + "/ip");
    LocalhostAddresses::list(base + "/missing");  // answered 404
    LocalhostAddresses::list("http://127.0.0.1:1/");
    LocalhostAddresses::list("");
  });
  platform::NotificationCenter::defaultCenter().removeObserver(&posted);
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_EQ(posted[0]["www"], "203.0.113.7");
  EXPECT_EQ(posted[0]["lo"], "127.0.0.1");
  EXPECT_EQ(posted[1].count("www"), 0u);
  EXPECT_EQ(posted[2].count("www"), 0u);
  EXPECT_EQ(posted[2]["lo"], "127.0.0.1");
  EXPECT_EQ(posted[3].count("www"), 0u);
}

}  // namespace
}  // namespace corvane

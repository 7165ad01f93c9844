/*
 * Exercises a notification center that maps an observer, a name and a sender to a callback, and
 * runs matching callbacks before postNotificationName returns. An empty name matches every name,
 * and a nullptr sender matches every sender. The tests cover removing some or all of an observer's
 * registrations, changing registrations from inside a callback, and posting from several threads
 * while registrations change.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

TEST(NotificationCenter, DeliversByNameAndObject) {
  NotificationCenter center;
  int sender = 0, otherSender = 0;
  int observerA = 0, observerB = 0, observerC = 0;
  std::vector<std::string> log;
  center.addObserver(&observerA, "Changed", nullptr, [&](const Notification& n) { log.push_back("A:" + n.name); });
  center.addObserver(&observerB, "Changed", &sender, [&](const Notification&) { log.push_back("B"); });
  center.addObserver(&observerC, "", nullptr, [&](const Notification& n) { log.push_back("C:" + n.name); });

  center.postNotificationName("Changed", &sender);
  center.postNotificationName("Changed", &otherSender);
  center.postNotificationName("Other");
  // Callbacks run in registration order. The first post reaches all three; the second skips B
  // because its sender differs; Other reaches only C, whose empty name matches anything.
  EXPECT_EQ(log, (std::vector<std::string>{"A:Changed", "B", "C:Changed", "A:Changed", "C:Changed", "C:Other"}));
}

TEST(NotificationCenter, PassesObjectAndUserInfo) {
  NotificationCenter center;
  int observer = 0, sender = 0;
  const void* seenObject = nullptr;
  std::string seenInfo;
  center.addObserver(&observer, "Resolved", nullptr, [&](const Notification& n) {
    seenObject = n.object;
    // userInfo is a std::any, and any_cast throws std::bad_any_cast if it holds another type, so
    // the poster must pass a std::string.
    seenInfo = std::any_cast<std::string>(n.userInfo);
  });
  center.postNotificationName("Resolved", &sender, std::string("192.0.2.1"));
  EXPECT_EQ(seenObject, &sender);
  EXPECT_EQ(seenInfo, "192.0.2.1");
}

TEST(NotificationCenter, RemovesAllOrSomeRegistrationsOfAnObserver) {
  NotificationCenter center;
  int observer = 0, other = 0, sender = 0;
  int calls = 0, otherCalls = 0;
  center.addObserver(&observer, "One", nullptr, [&](const Notification&) { ++calls; });
  center.addObserver(&observer, "Two", nullptr, [&](const Notification&) { ++calls; });
  center.addObserver(&observer, "Two", &sender, [&](const Notification&) { ++calls; });
  center.addObserver(&other, "One", nullptr, [&](const Notification&) { ++otherCalls; });

  // Only the registration with this name and sender is removed; the nullptr-sender registration
  // for Two still fires, so calls is 1.
  center.removeObserver(&observer, "Two", &sender);
  center.postNotificationName("Two", &sender);
  EXPECT_EQ(calls, 1);

  // Without a name or sender, every registration of the observer goes, while other's registration
  // stays.
  center.removeObserver(&observer);
  center.postNotificationName("One");
  center.postNotificationName("Two");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(otherCalls, 1);
}

TEST(NotificationCenter, ObserversRemovedDuringDeliveryAreNotCalledAfterwards) {
  NotificationCenter center;
  int first = 0, second = 0, third = 0;
  std::vector<std::string> log;
  // The first removes itself and the third; the second adds a new observer,
  // which joins only from the next post on.
  center.addObserver(&first, "Tick", nullptr, [&](const Notification&) {
    log.push_back("first");
    center.removeObserver(&first);
    center.removeObserver(&third);
  });
  center.addObserver(&second, "Tick", nullptr, [&](const Notification&) {
    log.push_back("second");
    center.addObserver(&third, "Tick", nullptr, [&](const Notification&) { log.push_back("late"); });
  });
  center.addObserver(&third, "Tick", nullptr, [&](const Notification&) { log.push_back("third"); });

  // third is removed by first before its turn, so it is skipped. The late registration added by
  // second waits for the next post.
  center.postNotificationName("Tick");
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  log.clear();
  center.postNotificationName("Tick");
  // In the second post first is gone, and the late callback runs after second. second adds yet
  // another registration, which again is not called during this post.
  EXPECT_EQ(log, (std::vector<std::string>{"second", "late"}));
}

TEST(NotificationCenter, PostingFromManyThreadsReachesEveryObserver) {
  NotificationCenter center;
  // Atomic because eight threads post at the same time.
  std::atomic<int> calls{0};
  int observer = 0;
  center.addObserver(&observer, "Work", nullptr, [&](const Notification&) { ++calls; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 500; ++i) center.postNotificationName("Work");
    });
  }
  // Registrations change concurrently with the posts.
  for (int i = 0; i < 200; ++i) {
    int transient = 0;
    center.addObserver(&transient, "Work", nullptr, [](const Notification&) {});
    center.removeObserver(&transient);
  }
  for (auto& thread : threads) thread.join();
  // 8 threads times 500 posts gives exactly 4000. The transient registrations count nothing and
  // must not disturb the total.
  EXPECT_EQ(calls.load(), 8 * 500);
}

TEST(NotificationCenter, DefaultCenterIsOneForTheProcess) {
  // Every call returns the same object.
  EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
}  // namespace corvane::platform

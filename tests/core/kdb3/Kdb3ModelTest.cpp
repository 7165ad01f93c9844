/*
 * Checks the KDB 1.x model in isolation, with no file I/O. Covered are date stamp packing and its
 * local-time meaning, and the exact meta-stream test with its separate entry list. Also covered
 * are the recycle-bin name, the layout of a new tree and the Stack's last-in-first-out order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/kdb3/Kdb3Date.h"
#include "core/kdb3/Kdb3Entry.h"
#include "core/kdb3/Kdb3Group.h"
#include "core/kdb3/Kdb3Tree.h"
#include "core/kdb3/Stack.h"

namespace corvane {
namespace {

TEST(Kdb3Date, PackedForm) {
  struct Case {
    Kdb3Date::Stamp stamp;
    Kdb3Date::Packed packed;
  } cases[] = {
      {{29, 99, 12, 28, 23, 59, 59}, {0x2E, 0xDF, 0x39, 0x7E, 0xFB}},
      {{20, 11, 6, 15, 13, 45, 30}, {0x1F, 0x6D, 0x9E, 0xDB, 0x5E}},
      {{0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
  };
  // Each case runs both ways: packing the stamp must give the bytes, and unpacking those bytes
  // must give the stamp back.
  for (const auto& c : cases) {
    Kdb3Date::Packed packed{};
    Kdb3Date::dateToPacked(c.stamp.data(), packed.data());
    EXPECT_EQ(packed, c.packed);
    Kdb3Date::Stamp back{};
    Kdb3Date::date(back.data(), c.packed.data());
    EXPECT_EQ(back, c.stamp);
  }
}

TEST(Kdb3Date, PlatformDatesAreLocalWallClock) {
  // The zone is set through TZ and tzset because stamps hold local wall-clock fields; both are
  // reset at the end so later tests see the default zone.
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  Kdb3Entry entry;
  // Clearing the expiry stores the fixed never-expires stamp rather than zeros.
  entry.setExpiry(std::nullopt);
  EXPECT_EQ(std::vector<uint8_t>(entry.getExpiry(), entry.getExpiry() + 7),
            (std::vector<uint8_t>{29, 99, 12, 28, 23, 59, 59}));
  EXPECT_FALSE(entry.getExpiryDate()) << "the never-expires stamp reads as never expiring";
  // 2011-06-15 11:45:30 UTC is 13:45:30 in Berlin (summer time).
  entry.setLastMod(platform::Date(1308138330.0));
  EXPECT_EQ(std::vector<uint8_t>(entry.getLastMod(), entry.getLastMod() + 7),
            (std::vector<uint8_t>{20, 11, 6, 15, 13, 45, 30}));
  // Converting back through the same zone returns the exact seconds, so whole-second times survive
  // the round trip.
  EXPECT_EQ(entry.getModificationDate().timeIntervalSince1970(), 1308138330.0);
  unsetenv("TZ");
  tzset();
}

// Builds an entry that meets every meta-stream condition; each case below breaks exactly one.
std::unique_ptr<Kdb3Entry> metaCandidate() {
  auto e = std::make_unique<Kdb3Entry>();
  e->setEntryName(std::string("Meta-Info"));
  e->setUserName(std::string("SYSTEM"));
  e->setURL(std::string("$"));
  e->setComments(std::string("KPX_CUSTOM_ICONS_4"));
  e->set_binaryDesc(std::string("bin-stream"));
  e->set_binarySize(1);
  return e;
}

// Meta detection is exact: image 1, an empty comment, a zero attachment size, a lower-case user
// name or a trailing space in the description each disqualify. addEntry then files the entry in
// exactly one of the two lists.
TEST(Kdb3Entry, MetaStreamTest) {
  struct Case {
    const char* what;
    void (*change)(Kdb3Entry&);
    bool meta;
  } cases[] = {
      {"all conditions", [](Kdb3Entry&) {}, true},
      {"image 1", [](Kdb3Entry& e) { e.setImage(1); }, false},
      {"empty comment", [](Kdb3Entry& e) { e.setComments(std::string()); }, false},
      {"no attachment", [](Kdb3Entry& e) { e.set_binarySize(0); }, false},
      {"user system", [](Kdb3Entry& e) { e.setUserName(std::string("system")); }, false},
      {"other description", [](Kdb3Entry& e) { e.set_binaryDesc(std::string("bin-stream ")); }, false},
  };
  for (const auto& c : cases) {
    auto e = metaCandidate();
    c.change(*e);
    EXPECT_EQ(e->isMeta(), c.meta) << c.what;
    Kdb3Group g;
    // The raw pointer is kept before ownership moves, so deleteEntry can find the entry in
    // whichever list holds it.
    KdbEntry* raw = e.get();
    g.addEntry(std::move(e));
    EXPECT_EQ(g.getEntries().empty(), c.meta) << c.what;
    EXPECT_EQ(g.hiddenEntries().size(), c.meta ? 1u : 0u) << c.what;
    g.deleteEntry(raw);
    EXPECT_TRUE(g.getEntries().empty() && g.hiddenEntries().empty()) << c.what;
  }
}

TEST(Kdb3Tree, RecycleBinAndNewTree) {
  Kdb3Tree tree;
  Kdb3Group g;
  // Only the exact name Backup marks the bin; a change of case, a trailing space or a suffix each
  // fail.
  for (const char* name : {"backup", "Backup ", "Backups"}) {
    g.setGroupName(std::string(name));
    EXPECT_FALSE(tree.isRecycleBin(&g)) << name;
  }
  g.setGroupName(std::string("Backup"));
  EXPECT_TRUE(tree.isRecycleBin(&g));

  auto fresh = Kdb3Tree::newTree();
  EXPECT_EQ(fresh->getRoot()->getGroupName(), "%ROOT%");
  ASSERT_EQ(fresh->getRoot()->getSubGroups().size(), 1u);
  EXPECT_EQ(fresh->getRoot()->getSubGroups()[0]->getGroupName(), "Internet");
}

TEST(Stack, LastInFirstOut) {
  Stack<int*> s;
  int a = 1, b = 2;
  // Popping an empty stack returns nullptr rather than failing.
  EXPECT_EQ(s.pop(), nullptr);
  s.push(&a);
  s.push(&b);
  EXPECT_EQ(s.peek(), &b);
  EXPECT_EQ(s.pop(), &b);
  EXPECT_EQ(s.pop(), &a);
  EXPECT_TRUE(s.isEmpty());
}

}  // namespace
}  // namespace corvane

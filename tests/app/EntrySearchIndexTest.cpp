// The search list's index: how entries are sorted and sectioned, and what a
// typed text finds (ignoring case and diacritics, never in passwords).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/EntrySearchIndex.h"
#include "app/TextFolding.h"
#include "core/KdbTree.h"
#include "core/kdb4/Kdb4Writer.h"
#include "platform/SecretText.h"

namespace corvane {
namespace {

using ::testing::ElementsAre;

// Tests the index behind the search list, built from the entries of a fresh tree. EntryTexts adds
// one root-level entry per NamedEntry and maps result lists back to names. Each test rebuilds an
// EntrySearchIndex from that tree and then checks sorting, sections and index titles, what
// filter() returns, endFilter(), and that a rebuild keeps a running filter. TextFolding::forSearch
// is tested on its own as the folding applied to both sides of a match.
struct NamedEntry {
  std::string name, user, notes;
  // The password defaults to empty so that three-text initializers can leave it out. Only the Shop
  // entry sets one.
  std::string password = {};
};

// Entries of a fresh tree with the given texts, all in the root group.
class EntryTexts {
 public:
  // Each entry is created against the root and then added to it, in the given order, so the
  // unsorted tree order follows the initializer list.
  explicit EntryTexts(const std::vector<NamedEntry>& entries) : tree_(Kdb4Writer::newTree()) {
    for (const NamedEntry& e : entries) {
      auto entry = tree_->createEntry(*tree_->getRoot());
      entry->setEntryName(e.name);
      entry->setUserName(e.user);
      entry->setComments(e.notes);
      entry->setPassword(platform::SecretText(e.password));
      tree_->getRoot()->addEntry(std::move(entry));
    }
  }
  KdbTree& tree() { return *tree_; }
  std::vector<std::string> names(const std::vector<KdbEntry*>& list) const {
    std::vector<std::string> out;
    // getEntryName is optional. A missing name is shown as "", so it compares like the empty name
    // in the test data.
    for (KdbEntry* e : list) out.push_back(e->getEntryName().value_or(""));
    return out;
  }

 private:
  std::unique_ptr<KdbTree> tree_;
};

TEST(TextFolding, IgnoresCaseAndDiacritics) {
  struct Case {
    const char* typed;
    const char* text;
    bool found;
  } cases[] = {
      {"CAFE", "Le café du coin", true},   {"café", "CAFE", true},        {"strasse", "Straße", true},
      {"uber", "Über uns", true},          {"ÅNGSTRÖM", "angstrom", true}, {"ﬁle", "profile", true},
      {"naïve", "naive", true},            {"cafe", "caffè", false},      {"日本", "日本語", true},
      {"e\u0301", "résumé", true},         {"abc", "ab c", false},        {"SMORREBROD", "smørrebrød", true},
      {"lodz", "Łódź", true},
  };
  for (const Case& c : cases) {
    // A match is a substring search of the folded typed text within the folded text, so both sides
    // must fold alike. For example, "strasse" is found in "Straße", but "abc" is not found in "ab
    // c" because the space stays.
    bool found = TextFolding::forSearch(c.text).find(TextFolding::forSearch(c.typed)) != std::string::npos;
    EXPECT_EQ(found, c.found) << c.typed << " in " << c.text;
  }
}

// Sorting ignores case (apple, avocado, Banana) and places "" and "42" first. Names not starting
// with A to Z ("", "42", "éclair") share the "-" section, which comes first. So "éclair" is listed
// last overall but sits in section 0.
TEST(EntrySearchIndex, SortsAndSectionsByFirstLetter) {
  EntryTexts texts({{"apple", "", ""}, {"Banana", "", ""}, {"42", "", ""}, {"", "", ""}, {"éclair", "", ""}, {"avocado", "", ""}});
  EntrySearchIndex index;
  index.rebuild(texts.tree());
  EXPECT_THAT(texts.names(index.entries()), ElementsAre("", "42", "apple", "avocado", "Banana", "éclair"));
  EXPECT_THAT(index.indexTitles(), ElementsAre("-", "A", "B"));
  ASSERT_EQ(index.sections().size(), 3u);
  EXPECT_THAT(texts.names(index.entriesOfSection(0)), ElementsAre("", "42", "éclair"));
  EXPECT_THAT(texts.names(index.entriesOfSection(1)), ElementsAre("apple", "avocado"));
}

// "cafe" matches the name, user name or notes of three entries, but not Shop, whose only "cafe" is
// in its password. An empty filter text yields no entries. endFilter brings back all five, each
// first letter becoming an index title.
TEST(EntrySearchIndex, MatchesNameUserNameAndNotesButNotPasswords) {
  EntryTexts texts({{"Café Central", "", ""},
                    {"Bank", "CAFE-user", ""},
                    {"Mail", "", "meet at the CAFÉ"},
                    {"Shop", "buyer", "", "cafe-password"},
                    {"Other", "", ""}});
  EntrySearchIndex index;
  index.rebuild(texts.tree());
  index.filter("cafe");
  EXPECT_THAT(texts.names(index.current()), ElementsAre("Bank", "Café Central", "Mail"));
  EXPECT_THAT(index.indexTitles(), ElementsAre("B", "C", "M"));
  index.filter("");
  EXPECT_TRUE(index.current().empty()) << "an empty text matches nothing";
  index.endFilter();
  EXPECT_EQ(index.current().size(), 5u);
  EXPECT_THAT(index.indexTitles(), ElementsAre("B", "C", "M", "O", "S"));
}

// Typing narrows the previous matches; deleting a letter or typing something
// else scans everything again. Each step must equal a filter from scratch.
TEST(EntrySearchIndex, TypingAndDeletingGiveTheSameAsAFreshFilter) {
  EntryTexts texts({{"alpha", "", ""}, {"alphabet", "", ""}, {"Alpine", "", ""}, {"al", "", ""}, {"beta", "alp", ""}});
  EntrySearchIndex typing;
  typing.rebuild(texts.tree());
  // The sequence narrows the text ("a" up to "alph"), widens it by deleting ("alp", "al"), jumps
  // to texts that do not extend the last one ("lp", "x"), and ends with "alpine", which matches
  // "Alpine" only through case folding.
  for (const char* text : {"a", "al", "alp", "alph", "alp", "al", "lp", "lph", "x", "alpine"}) {
    typing.filter(text);
    EntrySearchIndex fresh;
    fresh.rebuild(texts.tree());
    fresh.filter(text);
    EXPECT_EQ(texts.names(typing.current()), texts.names(fresh.current())) << text;
  }
}

// A rebuild during a search reapplies the last filter text. The newly added "Alpaca" therefore
// joins the matches of "ALP", ahead of "alpha" because "alpac" sorts before "alpha" when case is
// ignored.
TEST(EntrySearchIndex, RebuildKeepsTheRunningSearch) {
  EntryTexts texts({{"alpha", "", ""}, {"beta", "", ""}});
  EntrySearchIndex index;
  index.rebuild(texts.tree());
  index.filter("ALP");
  auto extra = texts.tree().createEntry(*texts.tree().getRoot());
  extra->setEntryName("Alpaca");
  texts.tree().getRoot()->addEntry(std::move(extra));
  index.rebuild(texts.tree());
  EXPECT_TRUE(index.isFiltering());
  EXPECT_THAT(texts.names(index.current()), ElementsAre("Alpaca", "alpha"));
}

}  // namespace
}  // namespace corvane

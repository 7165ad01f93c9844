// The model both formats share, exercised the same way for each: new groups
// and entries, parents set by the lists, moves, deletions, the format check,
// expiry, and a save and reload through the format's own writer and reader.
#include <gtest/gtest.h>

#include <functional>

#include "core/CompositeKey.h"
#include "core/KdbReaderFactory.h"
#include "core/kdb3/Kdb3Writer.h"
#include "core/kdb4/Kdb4Writer.h"
#include "core/stream/WrapperNSData.h"

namespace corvane {
namespace {

// Kdb1 trees come from the Kdb3 writer; every other format gets a Kdb4 tree, which covers Kdbx3 in
// this suite.
std::unique_ptr<KdbTree> newTree(KdbFormat format) {
  return format == KdbFormat::Kdb1 ? Kdb3Writer::newTree() : Kdb4Writer::newTree();
}

// Gives the format not under test, used to build children that must be refused.
KdbFormat other(KdbFormat format) { return format == KdbFormat::Kdb1 ? KdbFormat::Kdbx3 : KdbFormat::Kdb1; }

class KdbModel : public testing::TestWithParam<KdbFormat> {};

TEST_P(KdbModel, ListsOwnTheirChildrenAndSetTheirParents) {
  auto tree = newTree(GetParam());
  // A new tree is expected to start with at least one group under the root; at(0) throws if not.
  KdbGroup& top = *tree->getRoot()->getSubGroups().at(0);
  auto group = tree->createGroup(top);
  // The raw pointer is kept because the unique_ptr is moved into the parent, which then owns the
  // group.
  KdbGroup* groupPtr = group.get();
  // Creating a group only ties it to the tree; the parent is set only when a list adds it.
  EXPECT_EQ(group->getParent(), nullptr) << "created unattached";
  EXPECT_TRUE(group->getEntries().empty() && group->getSubGroups().empty());
  top.addSubGroup(std::move(group));
  EXPECT_EQ(groupPtr->getParent(), &top);

  // The entry is created for groupPtr but has no parent until addEntry adds it.
  auto entry = tree->createEntry(*groupPtr);
  KdbEntry* entryPtr = entry.get();
  EXPECT_EQ(entry->format(), GetParam());
  groupPtr->addEntry(std::move(entry));
  EXPECT_EQ(entryPtr->getParent(), groupPtr);

  // A move: taken out with its parent cleared, added elsewhere.
  auto moved = groupPtr->takeEntry(entryPtr);
  ASSERT_EQ(moved.get(), entryPtr);
  EXPECT_EQ(entryPtr->getParent(), nullptr);
  EXPECT_TRUE(groupPtr->getEntries().empty());
  top.addEntry(std::move(moved));
  EXPECT_EQ(entryPtr->getParent(), &top);
  // Taking an entry from a group that does not hold it returns null and leaves the entry where it
  // is.
  EXPECT_EQ(groupPtr->takeEntry(entryPtr), nullptr) << "not this group's";

  // Deleting by pointer removes and frees the child; groupPtr and entryPtr must not be used after
  // this.
  top.deleteSubGroup(groupPtr);
  top.deleteEntry(entryPtr);
  EXPECT_TRUE(top.getSubGroups().empty());
  EXPECT_TRUE(top.getEntries().empty());

  // Children of another format are refused.
  auto foreignTree = newTree(other(GetParam()));
  auto foreignEntry = foreignTree->createEntry(*foreignTree->getRoot());
  auto foreignGroup = foreignTree->createGroup(*foreignTree->getRoot());
  // A child made by a tree of the other format throws invalid_argument, whether it is an entry or
  // a group.
  EXPECT_THROW(top.addEntry(std::move(foreignEntry)), std::invalid_argument);
  EXPECT_THROW(top.addSubGroup(std::move(foreignGroup)), std::invalid_argument);
}

TEST_P(KdbModel, FieldsExpiryAndPasswordSurviveASave) {
  auto tree = newTree(GetParam());
  KdbGroup& top = *tree->getRoot()->getSubGroups().at(0);
  auto created = tree->createEntry(top);
  // The reference is taken before the unique_ptr is moved, so it stays valid while top owns the
  // entry.
  KdbEntry& entry = *created;
  top.addEntry(std::move(created));
  // A second entry is left untouched so that a missing expiry can be checked after the reload as
  // well.
  auto never = tree->createEntry(top);
  EXPECT_FALSE(never->getExpiryDate()) << "a new entry never expires";
  top.addEntry(std::move(never));

  entry.setEntryName(std::string("Bank"));
  entry.setUserName(std::string("me"));
  entry.setURL(std::string("https://bank.example"));
  entry.setComments(std::string("line 1\nline 2"));
  // The ampersand and angle brackets check that the password comes back unchanged through whatever
  // escaping the file format uses.
  entry.setPassword(platform::SecretText("s3cr&t <pw>"));
  entry.setImage(7);
  platform::Date expiry(1710603045);  // 2024-03-16 15:30:45 UTC
  entry.setExpiry(expiry);
  EXPECT_EQ(entry.getExpiryDate(), expiry);
  EXPECT_EQ(entry.getPassword().view(), "s3cr&t <pw>");

  auto writer = newKdbWriter(GetParam());
  // No key file is given, so the key depends on the password alone; the reader must rebuild an
  // equal key from the same password.
  auto key = CompositeKey::make(GetParam(), platform::SecretText("pw"), std::nullopt);
  WrapperNSData file(writer->serialize(*tree, key));
  // The factory picks the reader from the saved bytes, so the format check below shows the format
  // was detected, not assumed.
  auto reader = KdbReaderFactory::newKdbReader(file);
  reader->load(file, platform::SecretText("pw"), std::nullopt);
  EXPECT_EQ(reader->format(), GetParam());
  EXPECT_TRUE(reader->compositeKey().equals(key));

  const KdbGroup& again = *reader->getKdbTree()->getRoot()->getSubGroups().at(0);
  ASSERT_EQ(again.getEntries().size(), 2u);
  // Entries come back in the order they were added, so index 0 is the edited one.
  const KdbEntry& back = *again.getEntries()[0];
  EXPECT_EQ(back.getEntryName(), "Bank");
  EXPECT_EQ(back.getUserName(), "me");
  EXPECT_EQ(back.getURL(), "https://bank.example");
  EXPECT_EQ(back.getComments(), "line 1\nline 2");
  EXPECT_EQ(back.getPassword().view(), "s3cr&t <pw>");
  EXPECT_EQ(back.getImage(), 7u);
  EXPECT_EQ(back.getExpiryDate(), expiry);
  EXPECT_FALSE(again.getEntries()[1]->getExpiryDate());

  // Clearing the expiry clears it in the file too.
  auto& editable = const_cast<KdbEntry&>(back);
  editable.setExpiry(std::nullopt);
  WrapperNSData cleared(reader->writer()->serialize(*reader->getKdbTree(), reader->compositeKey()));
  auto second = KdbReaderFactory::newKdbReader(cleared);
  second->load(cleared, platform::SecretText("pw"), std::nullopt);
  // Entry 0 is the one whose expiry was just cleared.
  EXPECT_FALSE(second->getKdbTree()->getRoot()->getSubGroups().at(0)->getEntries()[0]->getExpiryDate());
}

// Groups and their sub-groups come back in the order they were in, save after
// save, in both formats.
TEST_P(KdbModel, SiblingGroupsKeepTheirOrderThroughSaves) {
  auto tree = newTree(GetParam());
  KdbGroup& root = *tree->getRoot();
  // Returns a reference to the group after the move, so calls can nest, as in add(add(a, "A2"),
  // "A2x").
  auto add = [&tree](KdbGroup& parent, const char* name) -> KdbGroup& {
    auto group = tree->createGroup(parent);
    group->setGroupName(std::string(name));
    KdbGroup& added = *group;
    parent.addSubGroup(std::move(group));
    return added;
  };
  KdbGroup& a = add(root, "A");
  add(a, "A1");
  add(add(a, "A2"), "A2x");
  add(a, "A3");
  add(root, "B");
  // Writes each sub-group as name(children), in list order; a group without a name shows as '?'.
  auto shape = [](const KdbGroup& top) {
    std::string out;
    // The std::function is needed so the lambda can call itself.
    std::function<void(const KdbGroup&)> walk = [&](const KdbGroup& g) {
      for (const auto& child : g.getSubGroups()) {
        out += child->getGroupName().value_or("?") + "(";
        walk(*child);
        out += ")";
      }
    };
    walk(top);
    return out;
  };
  const std::string expected = shape(root);
  // find is used instead of equality because a new tree already holds a group of its own under the
  // root.
  ASSERT_NE(expected.find("A(A1()A2(A2x())A3())B()"), std::string::npos) << expected;

  auto key = CompositeKey::make(GetParam(), platform::SecretText("pw"), std::nullopt);
  // Each pass loads the bytes of the save before and saves again, so the order is checked after a
  // first and a second save.
  std::vector<uint8_t> bytes = newKdbWriter(GetParam())->serialize(*tree, key);
  for (int save = 1; save <= 2; ++save) {
    SCOPED_TRACE("save " + std::to_string(save));
    // The bytes are moved into the wrapper and then refilled at the end of the pass, so each pass
    // reads only the latest save.
    WrapperNSData file(std::move(bytes));
    auto reader = KdbReaderFactory::newKdbReader(file);
    reader->load(file, platform::SecretText("pw"), std::nullopt);
    EXPECT_EQ(shape(*reader->getKdbTree()->getRoot()), expected);
    bytes = reader->writer()->serialize(*reader->getKdbTree(), reader->compositeKey());
  }
}

INSTANTIATE_TEST_SUITE_P(BothFormats, KdbModel, testing::Values(KdbFormat::Kdb1, KdbFormat::Kdbx3),
                         [](const testing::TestParamInfo<KdbFormat>& info) {
                           // Names the instances Kdb1 and Kdbx3 in the test output.
                           return info.param == KdbFormat::Kdb1 ? std::string("Kdb1") : std::string("Kdbx3");
                         });

}  // namespace
}  // namespace corvane

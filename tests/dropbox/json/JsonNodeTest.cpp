/*
 * Checks the JSON value model: JsonDictionary keeps each key at its first insertion place while
 * taking the latest value, JsonNode's typed accessors give null or nullopt for the wrong type
 * while the numeric readers coerce, copies are deep, and equality is by value. compactText from
 * the shared test header renders trees for comparison.
 */
#include "dropbox/json/JsonNode.h"

#include <gtest/gtest.h>

#include <vector>

#include "JsonTestText.h"

namespace corvane {
namespace {

TEST(JsonDictionary, KeepsFirstOrderAndLastValue) {
  JsonDictionary dictionary;
  dictionary.set("b", JsonNode(true));
  dictionary.set("a", JsonNode("x"));
  // Setting "b" again replaces its value with null but keeps it ahead of "a".
  dictionary.set("b", JsonNode());
  ASSERT_EQ(dictionary.size(), 2u);
  std::vector<std::string> keys;
  for (const auto& member : dictionary) keys.push_back(member.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a"}));
  ASSERT_NE(dictionary.find("b"), nullptr);
  EXPECT_TRUE(dictionary.find("b")->isNull());
  EXPECT_EQ(*dictionary.find("a")->string(), "x");
  EXPECT_EQ(dictionary.find("c"), nullptr);
}

TEST(JsonDictionary, LargeDictionariesFindEveryKey) {
  // Past a few members lookups go through an index; it must follow replacements and copies.
  JsonDictionary dictionary;
  for (int i = 0; i < 40; ++i) dictionary.set("k" + std::to_string(i), JsonNode(std::to_string(i)));
  dictionary.set("k5", JsonNode("five"));
  dictionary.set("k39", JsonNode("last"));
  // The checks run on the copy, so the index must come over with it, and it must show the replaced
  // values for k5 and k39.
  const JsonDictionary copy = dictionary;
  ASSERT_EQ(copy.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    const std::string key = "k" + std::to_string(i);
    const std::string expected = i == 5 ? "five" : i == 39 ? "last" : std::to_string(i);
    ASSERT_NE(copy.find(key), nullptr) << key;
    EXPECT_EQ(*copy.find(key)->string(), expected);
    EXPECT_EQ((copy.begin() + i)->first, key);  // first order kept
  }
  EXPECT_EQ(copy.find("k40"), nullptr);
}

TEST(JsonNode, TypedAccessAndNumberLikeReads) {
  JsonNode yes(true);
  JsonNode number(*DecimalNumber::fromString("-2.5"));
  JsonNode text("1");
  // boolean() answers only for the Boolean type, while int64Value() and boolValue() also read
  // numbers: true reads as 1, -2.5 truncates to -2 and counts as true, a string reads as 0 and
  // false, and a zero DecimalNumber is false.
  EXPECT_EQ(yes.boolean(), true);
  EXPECT_EQ(yes.int64Value(), 1);
  EXPECT_EQ(number.boolean(), std::nullopt);
  EXPECT_TRUE(number.boolValue());
  EXPECT_EQ(number.int64Value(), -2);
  EXPECT_EQ(text.number(), nullptr);
  EXPECT_FALSE(text.boolValue());
  EXPECT_EQ(text.int64Value(), 0);
  EXPECT_FALSE(JsonNode(DecimalNumber()).boolValue());
}

TEST(JsonNode, CopiesAreDeepAndIndependent) {
  JsonDictionary inner;
  inner.set("n", JsonNode(JsonArray{JsonNode(true), JsonNode("s")}));
  JsonNode original{JsonArray{JsonNode(std::move(inner)), JsonNode()}};
  JsonNode copy = original;
  EXPECT_TRUE(copy == original);
  EXPECT_EQ(test::compactText(copy), "[{\"n\":[true,\"s\"]},null]");

  (*(*copy.array())[0].dictionary()->find("n")->array())[0] = JsonNode(false);
  // Changing a leaf three levels down in the copy leaves the original's text as it was, so nested
  // arrays and dictionaries are not shared between the two.
  EXPECT_FALSE(copy == original);
  EXPECT_EQ(test::compactText(original), "[{\"n\":[true,\"s\"]},null]");

  copy = original;  // assignment over an existing tree
  EXPECT_TRUE(copy == original);
}

TEST(JsonNode, EqualityComparesDictionariesByKey) {
  JsonDictionary ab, ba;
  ab.set("a", JsonNode("1"));
  ab.set("b", JsonNode("2"));
  ba.set("b", JsonNode("2"));
  ba.set("a", JsonNode("1"));
  EXPECT_TRUE(JsonNode(ab) == JsonNode(ba));
  ba.set("a", JsonNode("3"));
  EXPECT_FALSE(JsonNode(ab) == JsonNode(ba));
  // A string and a number with the same text differ, while numbers compare numerically, so 1.0
  // equals 1.
  EXPECT_FALSE(JsonNode("1") == JsonNode(*DecimalNumber::fromString("1")));
  EXPECT_TRUE(JsonNode(*DecimalNumber::fromString("1.0")) == JsonNode(*DecimalNumber::fromString("1")));
}

}  // namespace
}  // namespace corvane

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ProtectedValue.h"
#include "platform/SecretBytes.h"
#include "platform/SecretText.h"

namespace corvane::platform {
namespace {

TEST(SecretText, HoldsTextWithoutInlineBuffer) {
  SecretText text("abc");
  // No byte of the value lives inside the object itself.
  const auto* object = reinterpret_cast<const char*>(&text);
  EXPECT_TRUE(text.c_str() < object || text.c_str() >= object + sizeof text);
  text.append("dé");
  EXPECT_EQ(text.view(), "abcdé");
  text.popCharacter();
  EXPECT_EQ(text.view(), "abcd");
  EXPECT_STREQ(text.c_str(), "abcd");
  SecretText moved = std::move(text);
  EXPECT_EQ(moved.view(), "abcd");
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(moved.equals("abcd"));
  EXPECT_FALSE(moved.equals("abce"));
  EXPECT_FALSE(moved.equals("abc"));
}

TEST(SecretBytes, CloneAndConstantTimeEquality) {
  const uint8_t raw[] = {1, 2, 3, 4};
  SecretBytes a{std::span<const uint8_t>(raw)};
  SecretBytes b = a.clone();
  EXPECT_TRUE(a == b);
  b[3] = 5;
  EXPECT_FALSE(a == b);
  b.resize(2);
  EXPECT_FALSE(a == b);
  a.clear();
  EXPECT_TRUE(a.empty());
}

TEST(ProtectedValue, KeepsOnlyCiphertextAndRevealsThePlainValue) {
  const std::string plain = "correct horse battery staple";
  ProtectedValue value = ProtectedValue::seal(plain);
  EXPECT_EQ(value.size(), plain.size());
  EXPECT_EQ(value.revealText().view(), plain);

  // Two seals of the same text differ (own nonce each) yet compare equal.
  ProtectedValue again = ProtectedValue::seal(plain);
  EXPECT_TRUE(value.equals(again));
  EXPECT_FALSE(value.equals(ProtectedValue::seal(std::string_view("other"))));

  ProtectedValue copy = value;
  EXPECT_EQ(copy.revealText().view(), plain);
  EXPECT_TRUE(ProtectedValue().empty());
  EXPECT_EQ(ProtectedValue().revealText().view(), "");
}

}  // namespace
}  // namespace corvane::platform

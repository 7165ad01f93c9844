// Terminal columns of UTF-8 text: clipping and wrapping.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "tui/TextWidth.h"

namespace corvane::tui {
namespace {

class TextWidthTest : public ::testing::Test {
 protected:
  // Sets the character type locale to C.UTF-8 before each test and skips the test, rather than
  // failing it, when that locale cannot be set, since every expectation below is about UTF-8 text.
  void SetUp() override {
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "the C.UTF-8 locale is missing";
  }
};

TEST_F(TextWidthTest, WideAndCombiningCharactersAndBrokenBytes) {
  struct Case {
    std::string text;
    size_t width;
  } cases[] = {
      {"abc", 3},
      {"\u65e5\u672c", 4},              // two wide characters
      {"e\u0301", 1},                   // e with a combining accent
      {"\u2022\u2022\u2022", 3},        // bullets
      {std::string("a\xff" "b"), 3},    // an undecodable byte counts one
  };
  for (const auto& c : cases) EXPECT_EQ(displayWidth(c.text), c.width) << c.text;
}

TEST_F(TextWidthTest, ClipNeverSplitsACharacterOrExceedsTheWidth) {
  // Each of the three wide characters takes two columns: width 5 fits two of them (4 columns)
  // because the third would reach 6, and width 1 fits none, so the result is empty.
  EXPECT_EQ(clip("\u65e5\u672c\u8a9e", 5), "\u65e5\u672c");
  EXPECT_EQ(clip("\u65e5\u672c\u8a9e", 1), "");
  EXPECT_EQ(clip("s\u00e9cret", 2), "s\u00e9");
  EXPECT_EQ(clip("abc", 10), "abc");
}

TEST_F(TextWidthTest, WrapBreaksAtBlanksAndNewlinesAndCutsLongWords) {
  // At width 12, adding " folder" to "Look at the" (11 columns) would make 18, and "folder
  // /Crypted" would be 15, so each goes on its own line.
  EXPECT_EQ(wrap("Look at the folder /Crypted", 12), (std::vector<std::string>{"Look at the", "folder", "/Crypted"}));
  EXPECT_EQ(wrap("Modification date: x\nCreation date: y", 40),
            (std::vector<std::string>{"Modification date: x", "Creation date: y"}));
  EXPECT_EQ(wrap("abcdefgh", 3), (std::vector<std::string>{"abc", "def", "gh"}));
  EXPECT_EQ(wrap("\u65e5\u672c", 1), (std::vector<std::string>{"\u65e5", "\u672c"})) << "a wide character wider than the line still shows";
  EXPECT_TRUE(wrap("anything", 0).empty());
}

}  // namespace
}  // namespace corvane::tui

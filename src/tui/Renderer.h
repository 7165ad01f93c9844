#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ScreenLayout.h"

namespace corvane::tui {

// Where the user is on the screen: the highlighted element, how far the
// content is scrolled, the highlighted dialog button and the status line.
struct ViewState {
  static constexpr size_t kNone = static_cast<size_t>(-1);
  uintptr_t screenId = 0;
  size_t cursor = kNone;
  int scrollTop = 0;
  size_t dialogCursor = 0;
  std::string status;
};

// Draws a screen layout on the curses screen: navigation bar on top (its
// buttons with the function keys that press them), the content in the middle
// (scrolled to keep the highlighted element in sight), the tab bar and the
// status line at the bottom, dialogs and the busy overlay as centred boxes.
class Renderer {
 public:
  explicit Renderer(bool colors) : colors_(colors) {}

  void draw(const platform::ScreenLayout& screen, ViewState& state);
  // Content lines that fit on the screen, as of the last draw.
  int pageHeight() const { return pageHeight_; }
  // First line and number of lines of each element, as of the last draw.
  const std::vector<std::pair<int, int>>& spans() const { return spans_; }

  // The bar buttons in function-key order (F1 is the first).
  static std::vector<const platform::ScreenLayout::BarItem*> barItems(const platform::ScreenLayout& screen);

 private:
  struct Line {
    std::string text;
    unsigned attributes = 0;
    int cursorColumn = -1;  // where the terminal cursor stands (a focused field)
  };
  std::vector<Line> linesOf(const platform::ScreenLayout::Element& e, size_t width, bool first) const;
  void drawNavigationBar(const platform::ScreenLayout& screen, int& row);
  void drawDialog(const platform::ScreenLayout::Dialog& dialog, size_t highlighted);
  void drawBusy(const std::string& title);
  void drawBox(const std::vector<Line>& lines);

  bool colors_;
  int pageHeight_ = 0;
  std::vector<std::pair<int, int>> spans_;
  unsigned frame_ = 0;
};

}  // namespace corvane::tui

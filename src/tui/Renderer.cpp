/*
 * Turns a ScreenLayout into curses output on each draw. linesOf expands every content element into
 * attributed text lines at the content width, the element under state.cursor is reversed, and the
 * lines are scrolled so that element is on the page. draw records each element's line span and the
 * page height, exposed through spans() and pageHeight(), and adjusts state.scrollTop in place. The
 * navigation bar, section index, tab bar and status line are drawn around the content, then the
 * busy box and the dialog on top. The terminal cursor is shown only on a focused field when
 * neither overlay is up. All widths go through displayWidth, clip and wrap, so wide characters are
 * counted in columns.
 */
#include "tui/Renderer.h"

#include <curses.h>

#include <algorithm>
#include <cmath>

#include "tui/Glyphs.h"
#include "tui/TextWidth.h"

namespace corvane::tui {
namespace {

using platform::ScreenLayout;
using Element = ScreenLayout::Element;
using Kind = Element::Kind;

constexpr const char* kHints = "\u2191\u2193 move  \u23ce select  Esc back  ^C quit";
constexpr const char* kTabHint = "  Tab switch";
constexpr const char* kNetworkActivity = "\u21c5";
constexpr const char* kSpinner[] = {"|", "/", "-", "\\"};

// Gives exactly `width` columns, so a bar line covers its whole row. clip never returns more than
// `width` columns, so the subtraction cannot wrap.
std::string padTo(const std::string& text, size_t width) {
  std::string clipped = clip(text, width);
  return clipped + std::string(width - displayWidth(clipped), ' ');
}

// Left text clipped so that the right text fits at the end of the line.
std::string spread(const std::string& left, const std::string& right, size_t width) {
  // When the right text alone fills the line it wins and the left text is dropped. Otherwise the
  // left text gets what remains minus one separating blank. E.g. width 20 and right "[Edit]" (6
  // columns): left is clipped to 13, and one blank pads it.
  size_t rightWidth = displayWidth(right);
  if (rightWidth >= width) return clip(right, width);
  std::string l = clip(left, width - rightWidth - (right.empty() ? 0 : 1));
  return l + std::string(width - displayWidth(l) - rightWidth, ' ') + right;
}

std::string centred(const std::string& text, size_t width) {
  std::string clipped = clip(text, width);
  // Integer halving puts an odd leftover column on the right. Only the left margin is emitted,
  // with no trailing blanks.
  size_t margin = (width - displayWidth(clipped)) / 2;
  return std::string(margin, ' ') + clipped;
}

void put(int row, int column, const std::string& text, unsigned attributes) {
  // The attributes are reset after each string, so nothing leaks into the next put or into later
  // addch calls.
  attrset(static_cast<int>(attributes));
  mvaddstr(row, column, text.c_str());
  attrset(A_NORMAL);
}

std::string accessoryMark(ScreenLayout::Accessory accessory) {
  switch (accessory) {
    case ScreenLayout::Accessory::DisclosureIndicator: return ">";
    case ScreenLayout::Accessory::DetailButton: return "(i)\u2192";
    case ScreenLayout::Accessory::Checkmark: return "\u2714";
    case ScreenLayout::Accessory::None: break;
  }
  return {};
}

}  // namespace

// Left buttons come before right ones, the same order in which drawNavigationBar numbers them from
// F1, so index i is the button on F(i+1). The pointers point into `screen` and are valid only
// while it lives.
std::vector<const ScreenLayout::BarItem*> Renderer::barItems(const ScreenLayout& screen) {
  std::vector<const ScreenLayout::BarItem*> items;
  if (!screen.navigationBar) return items;
  for (const auto& b : screen.navigationBar->left) items.push_back(&b);
  for (const auto& b : screen.navigationBar->right) items.push_back(&b);
  return items;
}

std::vector<Renderer::Line> Renderer::linesOf(const Element& e, size_t width, bool first) const {
  std::vector<Line> lines;
  // Dimmed and disabled elements look alike. This bit is added to Header, Row, Field, TextArea and
  // Button lines.
  unsigned dim = e.dimmed || !e.enabled ? A_DIM : 0;
  switch (e.kind) {
    case Kind::Header: {
      // A blank line separates a header from what comes before it, except at the top of the
      // content.
      if (!first) lines.push_back({});
      // A header with only an image shows its glyph in place of text.
      std::string title = e.text.empty() ? glyphFor(e.imageName) : e.text;
      std::string button = e.buttonTitle.empty() ? "" : "[" + e.buttonTitle + "]";
      lines.push_back({spread(title, button, width), A_BOLD | dim});
      break;
    }
    case Kind::Footer:
      for (auto& l : wrap(e.text.empty() ? glyphFor(e.imageName) : e.text, width)) lines.push_back({l, A_DIM});
      break;
    case Kind::Row: {
      std::string left = e.remove ? "\u2296 " : "";
      std::string glyph = glyphFor(e.imageName);
      if (!glyph.empty()) left += glyph + " ";
      // The text wraps four columns narrower than the line, unless the line is 4 columns or less.
      // Continuation lines get a two-blank indent, and spread clips the first line again.
      std::vector<std::string> textLines = wrap(e.text, width > 4 ? width - 4 : width);
      // An empty text still yields one row, so the element has a line to highlight.
      if (textLines.empty()) textLines.push_back({});
      std::string right;
      // The right side collects, separated by blanks and in this order: the inline detail, the
      // badge glyph, the accessory mark and the switch state. spread gives it priority over the
      // text.
      if (!e.detailBelow && !e.detail.empty()) right += e.detail;
      if (!e.badgeImageName.empty()) right += (right.empty() ? "" : " ") + glyphFor(e.badgeImageName);
      std::string mark = accessoryMark(e.accessory);
      if (!mark.empty()) right += (right.empty() ? "" : " ") + mark;
      if (e.switchOn) right += std::string(right.empty() ? "" : " ") + (*e.switchOn ? "[ on]" : "[off]");
      lines.push_back({spread(left + textLines[0], right, width), dim});
      for (size_t i = 1; i < textLines.size(); ++i) lines.push_back({"  " + textLines[i], dim});
      if (e.detailBelow && !e.detail.empty()) {
        // Detail that is not wrapped gets a huge wrap width, so only newlines split it. Each line
        // is then clipped to the indented width.
        std::vector<std::string> detail = e.wrapDetail ? wrap(e.detail, width - 4) : wrap(e.detail, 100000);
        for (auto& d : detail) lines.push_back({"    " + clip(d, width - 4), A_DIM});
      }
      break;
    }
    case Kind::Field:
    case Kind::SearchField: {
      // Search fields always use the label "Search", whatever their text.
      std::string label = e.kind == Kind::SearchField ? "Search" : e.text;
      std::string prefix = label.empty() ? "" : label + ": ";
      bool empty = e.value.empty();
      // An empty value shows the placeholder dimmed, and the cursor then stays right after the
      // label.
      std::string shown = empty ? e.placeholder : e.value;
      std::string hint = e.focused ? "\u23ce " + e.returnKey : "";
      Line line{spread(prefix + shown, hint, width), (empty ? A_DIM : 0) | (e.focused ? A_UNDERLINE : 0) | dim};
      // E.g. label "Password" and value "abc": the prefix is 10 columns, plus 3 gives column 13.
      // The column is capped at width−1, so a clipped long value keeps the cursor on the line.
      if (e.focused) line.cursorColumn = static_cast<int>(std::min(displayWidth(prefix) + (empty ? 0 : displayWidth(e.value)), width - 1));
      lines.push_back(line);
      break;
    }
    case Kind::TextArea: {
      if (!e.text.empty()) lines.push_back({e.text, 0});
      // Each line gets a two-column gutter, so the text wraps two columns narrower. The cursor
      // goes after the last wrapped line.
      std::vector<std::string> text = wrap(e.value, width > 2 ? width - 2 : 1);
      if (text.empty()) text.push_back({});
      for (auto& t : text) lines.push_back({"\u2502 " + t, (e.focused ? A_UNDERLINE : 0) | dim});
      if (e.focused) lines.back().cursorColumn = static_cast<int>(std::min(2 + displayWidth(text.back()), width - 1));
      break;
    }
    case Kind::Button:
      lines.push_back({centred("[ " + (e.text.empty() ? glyphFor(e.imageName) : e.text) + " ]", width), dim});
      break;
    case Kind::Progress: {
      // The bar is width−8 columns, capped at 40, or 2 columns on a line of 10 or less. E.g.
      // progress 0.5 at width 60 gives a 40-column bar with 20 '#' and "50%".
      size_t bar = width > 10 ? std::min<size_t>(width - 8, 40) : 2;
      size_t done = static_cast<size_t>(std::lround(e.progress * static_cast<double>(bar)));
      std::string text = "[" + std::string(done, '#') + std::string(bar - done, '.') + "] " +
                         std::to_string(std::lround(e.progress * 100)) + "%";
      lines.push_back({centred(text, width), 0});
      break;
    }
    case Kind::Text:
      for (auto& l : wrap(e.text, width)) lines.push_back({l, 0});
      if (lines.empty()) lines.push_back({});
      break;
    case Kind::Link:
      // Colour pair 1 is used only when colours are on.
      for (auto& l : wrap(e.text, width)) lines.push_back({l, A_UNDERLINE | (colors_ ? COLOR_PAIR(1) : 0)});
      break;
  }
  return lines;
}

void Renderer::drawNavigationBar(const ScreenLayout& screen, int& row) {
  const auto& bar = *screen.navigationBar;
  // Without colours the bar falls back to reverse video.
  unsigned barAttributes = colors_ ? COLOR_PAIR(2) | A_BOLD : A_REVERSE;
  if (!bar.prompt.empty())
    put(row++, 0, padTo(centred(bar.prompt, static_cast<size_t>(COLS)), static_cast<size_t>(COLS)), barAttributes & ~A_BOLD);
  std::string left, right;
  if (bar.back) left = "Esc \u2039 " + bar.back->title + "  ";
  size_t key = 1;
  // Function keys are numbered across the left buttons, then the right ones. A disabled button
  // gets a trailing mark.
  for (const auto& b : bar.left) left += "F" + std::to_string(key++) + " " + b.title + (b.enabled ? "" : "\u2205") + "  ";
  for (const auto& b : bar.right) right += "  F" + std::to_string(key++) + " " + b.title + (b.enabled ? "" : "\u2205");
  std::string title = bar.title.empty() ? glyphFor(bar.titleImageName) : bar.title;
  // The title centred, unless the buttons on the left need its place.
  size_t width = static_cast<size_t>(COLS);
  size_t titleWidth = displayWidth(title);
  // The title starts centred, but never left of the left buttons plus one blank. E.g. with 80
  // columns and a title 10 wide: left buttons 20 wide give start 35, and left buttons 50 wide give
  // start 51.
  size_t start = std::max(width > titleWidth ? (width - titleWidth) / 2 : 0, displayWidth(left) + 1);
  // The leading blank counts toward the clip, so the left text is cut at `start`. Padding then
  // brings it exactly to the title column.
  std::string composed = clip(" " + left, start);
  composed += std::string(start - displayWidth(composed), ' ') + title;
  // The right buttons keep a blank at the edge, and spread clips the title if they collide with
  // it.
  composed = spread(composed, right + " ", width);
  put(row++, 0, padTo(composed, width), barAttributes);
}

void Renderer::drawBox(const std::vector<Line>& lines) {
  size_t inner = 0;
  for (const auto& l : lines) inner = std::max(inner, displayWidth(l.text));
  // The inner width is the widest line plus four, capped at COLS−4 but never under 4.
  inner = std::min(inner + 4, static_cast<size_t>(std::max(COLS - 4, 4)));
  int height = static_cast<int>(lines.size()) + 2;
  int top = std::max(0, (LINES - height) / 2);
  // The box is centred including its two border columns. top and left never go negative on tiny
  // screens.
  int left = std::max(0, (COLS - static_cast<int>(inner) - 2) / 2);
  unsigned boxAttributes = colors_ ? COLOR_PAIR(3) : A_REVERSE;
  std::string horizontal;
  for (size_t i = 0; i < inner; ++i) horizontal += "\u2500";
  put(top, left, "\u250c" + horizontal + "\u2510", boxAttributes);
  // Rows past the bottom of the screen are skipped, and so is the bottom border.
  for (size_t i = 0; i < lines.size() && top + 1 + static_cast<int>(i) < LINES; ++i) {
    int row = top + 1 + static_cast<int>(i);
    put(row, left, "\u2502" + std::string(inner, ' ') + "\u2502", boxAttributes);
    std::string text = clip(lines[i].text, inner - 2);
    int indent = static_cast<int>((inner - displayWidth(text)) / 2);
    // XOR lets a line's A_REVERSE cancel the box's reverse video when colours are off, and add it
    // when they are on. This way the highlighted button stands out in both cases.
    put(row, left + 1 + indent, text, boxAttributes ^ lines[i].attributes);
  }
  if (top + height - 1 < LINES) put(top + height - 1, left, "\u2514" + horizontal + "\u2518", boxAttributes);
}

void Renderer::drawDialog(const ScreenLayout::Dialog& dialog, size_t highlighted) {
  // Dialog text wraps at COLS−8, kept between 20 and 60 columns.
  size_t width = static_cast<size_t>(std::clamp(COLS - 8, 20, 60));
  std::vector<Line> lines;
  if (!dialog.title.empty()) lines.push_back({dialog.title, A_BOLD});
  if (!dialog.message.empty())
    for (auto& l : wrap(dialog.message, width)) lines.push_back({l, 0});
  if (!lines.empty()) lines.push_back({});
  // Action sheets, and dialogs with three or more buttons, stack their buttons one per line.
  bool vertical = dialog.kind == ScreenLayout::Dialog::Kind::ActionSheet || dialog.buttons.size() > 2;
  if (vertical) {
    for (size_t i = 0; i < dialog.buttons.size(); ++i)
      lines.push_back({"[ " + dialog.buttons[i] + " ]", i == highlighted ? A_REVERSE : 0});
  } else {
    // Side by side on one line; the highlighted one shown between arrows.
    std::string row;
    for (size_t i = 0; i < dialog.buttons.size(); ++i) {
      if (i > 0) row += "  ";
      // Buttons that are not highlighted get blanks as wide as the arrows, so moving the highlight
      // does not shift the row.
      row += i == highlighted ? "\u25b6[ " + dialog.buttons[i] + " ]\u25c0" : " [ " + dialog.buttons[i] + " ] ";
    }
    lines.push_back({row, A_BOLD});
  }
  drawBox(lines);
}

void Renderer::drawBusy(const std::string& title) {
  // frame_ advances once per draw, so the spinner turns only as often as the screen is redrawn.
  std::string text = std::string(kSpinner[frame_ % 4]) + " " + (title.empty() ? "Working" : title);
  drawBox({{text, A_BOLD}});
}

void Renderer::draw(const ScreenLayout& screen, ViewState& state) {
  ++frame_;
  erase();
  int row = 0;
  if (screen.navigationBar) drawNavigationBar(screen, row);
  int bottom = LINES - 1;  // the status line
  // When there are tabs, the tab bar takes the row above the status line.
  if (!screen.tabs.empty()) --bottom;
  int top = row;
  // pageHeight_ is at least 1, even when the bars fill the screen.
  pageHeight_ = std::max(1, bottom - top);
  size_t indexColumns = screen.sectionIndex.empty() ? 0 : 3;
  // Content starts at column 1, and three columns are kept for a section index when there is one.
  // The width is never below 10.
  size_t width = static_cast<size_t>(std::max(COLS - 1 - static_cast<int>(indexColumns), 10));

  // Lay every element out in lines, then scroll so the highlighted one shows.
  std::vector<Line> lines;
  spans_.clear();
  for (size_t i = 0; i < screen.content.size(); ++i) {
    auto elementLines = linesOf(screen.content[i], width, i == 0);
    int first = static_cast<int>(lines.size());
    // Blank lines of the highlighted element, such as the spacer above a header, stay unreversed.
    if (i == state.cursor)
      for (auto& l : elementLines)
        if (!l.text.empty()) l.attributes |= A_REVERSE;
    lines.insert(lines.end(), elementLines.begin(), elementLines.end());
    spans_.push_back({first, static_cast<int>(elementLines.size())});
  }
  int lastTop = std::max(0, static_cast<int>(lines.size()) - pageHeight_);
  // scrollTop is first clamped to the content. It is then moved only as far as needed to bring the
  // highlighted element's span into view.
  state.scrollTop = std::clamp(state.scrollTop, 0, lastTop);
  if (state.cursor < spans_.size()) {
    auto [first, count] = spans_[state.cursor];
    if (first < state.scrollTop) state.scrollTop = first;
    if (first + count > state.scrollTop + pageHeight_) state.scrollTop = std::min(first + count - pageHeight_, first);
  }
  int cursorRow = -1, cursorColumn = -1;
  for (int i = 0; i < pageHeight_ && state.scrollTop + i < static_cast<int>(lines.size()); ++i) {
    const Line& line = lines[static_cast<size_t>(state.scrollTop + i)];
    put(top + i, 1, clip(line.text, width), line.attributes);
    // If several visible lines carry a cursor column, the last one wins. The column is shifted by
    // the one-column margin.
    if (line.cursorColumn >= 0) {
      cursorRow = top + i;
      cursorColumn = 1 + line.cursorColumn;
    }
  }
  // Arrows in the last column mark content hidden above or below.
  if (state.scrollTop > 0) put(top, COLS - 1, "\u2191", A_BOLD);
  if (state.scrollTop + pageHeight_ < static_cast<int>(lines.size())) put(bottom - 1, COLS - 1, "\u2193", A_BOLD);
  // Each index entry is clipped to one column, one entry per row, for as many rows as the page
  // holds.
  for (size_t i = 0; i < screen.sectionIndex.size() && static_cast<int>(i) < pageHeight_; ++i)
    put(top + static_cast<int>(i), COLS - 2, clip(screen.sectionIndex[i], 1), A_DIM);

  if (!screen.tabs.empty()) {
    unsigned barAttributes = colors_ ? COLOR_PAIR(2) : A_REVERSE;
    move(bottom, 0);
    attrset(static_cast<int>(barAttributes));
    // The whole row is filled with the bar attribute first, so the gaps between tabs keep the bar
    // colour.
    for (int c = 0; c < COLS; ++c) addch(' ');
    int column = 1;
    for (const auto& tab : screen.tabs) {
      std::string label = " " + glyphFor(tab.imageName) + " " + tab.title + " ";
      // The first tab that would overflow the row ends the loop, so it and all later tabs are left
      // out.
      if (column + static_cast<int>(displayWidth(label)) > COLS) break;
      // The selected tab is bold with its reverse video toggled, so it stands out with or without
      // colours.
      put(bottom, column, label, tab.selected ? (barAttributes | A_BOLD) ^ A_REVERSE : barAttributes);
      column += static_cast<int>(displayWidth(label)) + 1;
    }
    attrset(A_NORMAL);
  }
  // A status message replaces the key hints. The Tab hint appears only when there are tabs.
  std::string status = state.status.empty() ? std::string(kHints) + (screen.tabs.empty() ? "" : kTabHint) : state.status;
  // The status is clipped to COLS−2 columns, which keeps the network mark's column free.
  put(LINES - 1, 0, clip(status, static_cast<size_t>(COLS) - 2), A_DIM);
  if (screen.networkActivity) put(LINES - 1, COLS - 2, kNetworkActivity, A_BOLD);

  // Overlays are drawn after the content so they cover it.
  if (screen.busyTitle) drawBusy(*screen.busyTitle);
  if (screen.dialog) drawDialog(*screen.dialog, state.dialogCursor);
  // The terminal cursor shows only on a focused field with no overlay up. Otherwise it is hidden.
  if (!screen.dialog && !screen.busyTitle && cursorRow >= 0) {
    curs_set(1);
    move(cursorRow, std::min(cursorColumn, COLS - 1));
  } else {
    curs_set(0);
  }
  refresh();
}

}  // namespace corvane::tui

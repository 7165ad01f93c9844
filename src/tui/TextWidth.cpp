#include "tui/TextWidth.h"

#include <cwchar>

namespace corvane::tui {
namespace {

// Decodes one character at text[i]; returns its byte length and column width.
std::pair<size_t, size_t> step(std::string_view text, size_t i) {
  std::mbstate_t state{};
  wchar_t wc = 0;
  size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
  if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) return {1, 1};
  int w = ::wcwidth(wc);
  return {n, w < 0 ? 1 : static_cast<size_t>(w)};
}

}  // namespace

size_t displayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    auto [bytes, columns] = step(text, i);
    i += bytes;
    width += columns;
  }
  return width;
}

std::string clip(std::string_view text, size_t columns) {
  size_t width = 0, i = 0;
  while (i < text.size()) {
    auto [bytes, w] = step(text, i);
    if (width + w > columns) break;
    width += w;
    i += bytes;
  }
  return std::string(text.substr(0, i));
}

std::vector<std::string> wrap(std::string_view text, size_t columns) {
  std::vector<std::string> lines;
  if (columns == 0) return lines;
  size_t start = 0;
  while (true) {
    size_t newline = text.find('\n', start);
    std::string_view paragraph = text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    do {
      std::string head = clip(paragraph, columns);
      if (head.size() < paragraph.size()) {
        size_t blank = head.rfind(' ');
        if (blank != std::string::npos && blank > 0) head.resize(blank);
        // A character wider than the line still takes a line of its own.
        if (head.empty()) head = std::string(paragraph.substr(0, step(paragraph, 0).first));
      }
      lines.push_back(head);
      paragraph.remove_prefix(head.size());
      while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
    } while (!paragraph.empty());
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return lines;
}

}  // namespace corvane::tui

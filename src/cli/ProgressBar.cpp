/*
 * Draws a 40-column bar on standard error, but only when standard error is a terminal and at least
 * 300 ms have passed since construction. Once the bar has been shown, the destructor draws it full
 * and ends the line.
 */
#include "cli/ProgressBar.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace corvane::cli {
namespace {
constexpr auto kQuietPeriod = std::chrono::milliseconds(300);
constexpr int kWidth = 40;
}  // namespace

ProgressBar::ProgressBar() : enabled_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  if (shown_) {
    draw(1.0);
    std::fprintf(stderr, "\n");
  }
}

void ProgressBar::report(const std::string& fraction) {
  if (!enabled_) return;
  if (!shown_ && std::chrono::steady_clock::now() - start_ < kQuietPeriod) return;
  shown_ = true;
  draw(std::strtod(fraction.c_str(), nullptr));
}

void ProgressBar::draw(double fraction) {
  // Rounds to the nearest column and then clamps: 0.5 gives 20 of 40 columns, and 1.2 gives 40.
  int filled = static_cast<int>(fraction * kWidth + 0.5);
  if (filled < 0) filled = 0;
  if (filled > kWidth) filled = kWidth;
  std::fprintf(stderr, "\rDeriving key [%.*s%*s] %3d%%", filled, "########################################",
               kWidth - filled, "", static_cast<int>(fraction * 100 + 0.5));
  std::fflush(stderr);
}

}  // namespace corvane::cli

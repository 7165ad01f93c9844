/*
 * Stores a fraction and adds it to the screen layout as a single Progress element.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

void ProgressView::setProgress(double progress) {
  // NaN is mapped to 0 because std::clamp would return it unchanged; 1.7 becomes 1 and -0.2
  // becomes 0.
  progress_ = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
}

void ProgressView::layout(ScreenLayout& screen) {
  ScreenLayout::Element e;
  e.kind = ScreenLayout::Element::Kind::Progress;
  e.progress = progress_;
  screen.add(std::move(e));
}

}  // namespace corvane::platform

/*
 * Keeps a list of segments and an optional selection. Each segment is laid out as its own Button
 * element whose tap goes through tapSegment.
 */
#include "platform/ui/SegmentedControl.h"

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

SegmentedControl::SegmentedControl(std::vector<Segment> segments) : segments_(std::move(segments)) {}

void SegmentedControl::tapSegment(size_t index) {
  if (index >= segments_.size()) return;
  // A momentary control leaves selected_ as it was.
  if (!momentary_) selected_ = index;
  if (action_) {
    // The action is copied first so it can safely replace itself through setAction while running.
    Action action = action_;
    action(index);
  }
}

void SegmentedControl::layout(ScreenLayout& screen) {
  for (size_t i = 0; i < segments_.size(); ++i) {
    ScreenLayout::Element e;
    e.kind = ScreenLayout::Element::Kind::Button;
    e.text = segments_[i].title;
    e.imageName = segments_[i].imageName;
    e.tap = [this, i] { tapSegment(i); };
    screen.add(std::move(e));
  }
}

}  // namespace corvane::platform

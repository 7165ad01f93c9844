#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace corvane::platform {

// A row of segments, each with a title or an image. A momentary control keeps
// no selection: tapping a segment only runs the action with its index.
class SegmentedControl : public View {
 public:
  struct Segment {
    std::string title;
    std::string imageName;
  };
  using Action = std::function<void(size_t segment)>;

  explicit SegmentedControl(std::vector<Segment> segments = {});

  const std::vector<Segment>& segments() const { return segments_; }
  void addSegment(Segment segment) { segments_.push_back(std::move(segment)); }
  bool isMomentary() const { return momentary_; }
  void setMomentary(bool momentary) { momentary_ = momentary; }
  std::optional<size_t> selectedSegment() const { return selected_; }
  void setAction(Action action) { action_ = std::move(action); }

  // A tap on a segment that does not exist does nothing.
  void tapSegment(size_t index);

  void layout(ScreenLayout& screen) override;

 private:
  std::vector<Segment> segments_;
  bool momentary_ = false;
  std::optional<size_t> selected_;
  Action action_;
};

}  // namespace corvane::platform

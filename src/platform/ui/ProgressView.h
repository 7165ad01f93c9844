#pragma once

#include "platform/ui/View.h"

namespace corvane::platform {

// A progress bar showing a fraction from 0 to 1.
class ProgressView : public View {
 public:
  double progress() const { return progress_; }
  // Values outside 0 to 1 are pinned to the nearer end.
  void setProgress(double progress);

  void layout(ScreenLayout& screen) override;

 private:
  double progress_ = 0;
};

}  // namespace corvane::platform

#pragma once

#include <string>

namespace corvane::platform {

// A busy indicator over the whole window, with an optional title. While one
// is shown the screens beneath ignore the user.
class BusyOverlay {
 public:
  explicit BusyOverlay(std::string title = {}) : title_(std::move(title)) {}
  ~BusyOverlay();
  BusyOverlay(const BusyOverlay&) = delete;
  BusyOverlay& operator=(const BusyOverlay&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  void show();
  void dismiss();
  bool isShown() const { return shown_; }

 private:
  std::string title_;
  bool shown_ = false;
};

}  // namespace corvane::platform

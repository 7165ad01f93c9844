#pragma once

namespace corvane::platform {

class ScreenLayout;

// Something a screen shows. A screen's content is the vertical list of its
// views; each view adds the elements it shows to the screen's layout.
class View {
 public:
  View() = default;
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  bool isHidden() const { return hidden_; }
  void setHidden(bool hidden) { hidden_ = hidden; }

  // Adds what this view shows to the layout. Hidden views are never asked.
  virtual void layout(ScreenLayout& screen) = 0;

 private:
  bool hidden_ = false;
};

}  // namespace corvane::platform

#pragma once

#include <functional>
#include <string>

namespace corvane::platform {

class SegmentedControl;

// A button of a navigation bar: a title (or one of the system's standard
// buttons), or a segmented control shown in its place.
class BarButtonItem {
 public:
  enum class SystemItem { Add, Cancel, Done, Edit, Search };
  enum class Style { Plain, Done };
  using Action = std::function<void()>;

  BarButtonItem(std::string title, Action action, Style style = Style::Plain);
  BarButtonItem(SystemItem item, Action action);
  // Shows the control (not owned; it must outlive the item's use on screen).
  explicit BarButtonItem(SegmentedControl& customView);

  // The system texts: "+" for Add, "Cancel", "Done", "Edit", "Search".
  static std::string titleOf(SystemItem item);

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  Style style() const { return style_; }
  void setStyle(Style style) { style_ = style; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  void setAction(Action action) { action_ = std::move(action); }
  SegmentedControl* customView() const { return customView_; }

  void tap();

 private:
  std::string title_;
  Style style_ = Style::Plain;
  bool enabled_ = true;
  Action action_;
  SegmentedControl* customView_ = nullptr;
};

}  // namespace corvane::platform

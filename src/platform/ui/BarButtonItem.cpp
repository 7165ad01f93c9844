/*
 * Makes bar items from a title, from a system item whose text comes from titleOf, or from a
 * segmented control, and runs the action on tap only while enabled.
 */
#include "platform/ui/BarButtonItem.h"

namespace corvane::platform {

BarButtonItem::BarButtonItem(std::string title, Action action, Style style)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(SystemItem item, Action action)
    : title_(titleOf(item)), style_(item == SystemItem::Done ? Style::Done : Style::Plain), action_(std::move(action)) {}

BarButtonItem::BarButtonItem(SegmentedControl& customView) : customView_(&customView) {}

std::string BarButtonItem::titleOf(SystemItem item) {
  switch (item) {
    case SystemItem::Add: return "+";
    case SystemItem::Cancel: return "Cancel";
    case SystemItem::Done: return "Done";
    case SystemItem::Edit: return "Edit";
    case SystemItem::Search: return "Search";
  }
  // Reached only for a value outside the listed enumerators, which yields an empty title.
  return {};
}

void BarButtonItem::tap() {
  if (!enabled_ || !action_) return;
  Action action = action_;  // the action may replace or release this item
  action();
}

}  // namespace corvane::platform

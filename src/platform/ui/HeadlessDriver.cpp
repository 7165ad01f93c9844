/*
 * Drives the application's window without a screen by reading its layout and calling the tap,
 * select and remove callbacks the layout exposes. Each action finds its target by shown text and
 * throws a runtime_error carrying the current screen text when the target is missing, ambiguous or
 * cannot act, then runs the main run loop once so posted work can proceed. The waiting methods
 * poll the screen text through the run loop until a deadline.
 */
#include "platform/ui/HeadlessDriver.h"

#include <stdexcept>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace corvane::platform {
namespace {

using Element = ScreenLayout::Element;

// An element answers to its text and placeholder, and to its image name only when it has no text,
// so an image-only button is found by its image name.
std::vector<std::string> namesOf(const Element& e) {
  std::vector<std::string> names;
  if (!e.text.empty()) names.push_back(e.text);
  if (!e.placeholder.empty()) names.push_back(e.placeholder);
  if (e.text.empty() && !e.imageName.empty()) names.push_back(e.imageName);
  return names;
}

// Exact matches win; otherwise the one element whose name contains the text.
template <typename T, typename Names>
std::vector<const T*> find(const std::vector<T>& items, std::string_view text, Names names) {
  // With "Save" and "Save all", "Save" finds only the first by exact match and "all" only the
  // second; partial matches count only when no exact match exists.
  std::vector<const T*> exact, partial;
  for (const T& item : items) {
    bool isExact = false, isPartial = false;
    for (const std::string& name : names(item)) {
      isExact |= name == text;
      isPartial |= name.find(text) != std::string::npos;
    }
    if (isExact) exact.push_back(&item);
    else if (isPartial) partial.push_back(&item);
  }
  return exact.empty() ? partial : exact;
}

}  // namespace

HeadlessDriver::HeadlessDriver(Application& application) : application_(application) {
  application_.window().makeKeyAndVisible();
}

ScreenLayout HeadlessDriver::layout() { return application_.window().layout(); }

std::string HeadlessDriver::screen() { return layout().text(); }

bool HeadlessDriver::sees(std::string_view text) { return screen().find(text) != std::string::npos; }

bool HeadlessDriver::waitFor(std::string_view text, double seconds) {
  // Text already on screen returns true without running the loop; otherwise the run loop's result
  // for the deadline is returned.
  if (sees(text)) return true;
  return RunLoop::main().runUntil([&] { return sees(text); }, seconds);
}

bool HeadlessDriver::waitUntilGone(std::string_view text, double seconds) {
  if (!sees(text)) return true;
  return RunLoop::main().runUntil([&] { return !sees(text); }, seconds);
}

void HeadlessDriver::fail(const std::string& what) {
  // Always throws, which is why methods ending in fail need no return.
  throw std::runtime_error(what + "\n--- screen ---\n" + screen() + "--------------");
}

void HeadlessDriver::settle() { RunLoop::main().runOnce(0); }

ScreenLayout::Element HeadlessDriver::element(std::string_view text) {
  ScreenLayout screen = layout();
  auto found = find(screen.content, text, namesOf);
  if (found.empty()) fail("nothing shows \"" + std::string(text) + "\"");
  if (found.size() > 1) fail("more than one element shows \"" + std::string(text) + "\"");
  return *found.front();
}

HeadlessDriver& HeadlessDriver::tap(std::string_view text) {
  ScreenLayout screen = layout();
  // Taps are refused while a dialog is up; choose answers dialogs.
  if (screen.dialog) fail("a dialog is up; choose one of its buttons instead of tapping \"" + std::string(text) + "\"");
  std::vector<ScreenLayout::BarItem> bar;
  if (screen.navigationBar) {
    const auto& nav = *screen.navigationBar;
    // The back button and the left and right items are searched together with the content, so a
    // title shown both in the bar and in a row is ambiguous.
    if (nav.back) bar.push_back(*nav.back);
    bar.insert(bar.end(), nav.left.begin(), nav.left.end());
    bar.insert(bar.end(), nav.right.begin(), nav.right.end());
  }
  auto barItems = find(bar, text, [](const ScreenLayout::BarItem& b) { return std::vector<std::string>{b.title}; });
  auto elements = find(screen.content, text, namesOf);
  if (barItems.size() + elements.size() == 0) fail("nothing shows \"" + std::string(text) + "\"");
  if (barItems.size() + elements.size() > 1) fail("more than one thing shows \"" + std::string(text) + "\"");
  if (!barItems.empty()) {
    // A bar item without a tap callback counts as disabled.
    if (!barItems.front()->enabled || !barItems.front()->tap) fail("the bar button \"" + std::string(text) + "\" is disabled");
    barItems.front()->tap();
  } else {
    // A content element must report isSelectable before its tap is called.
    if (!elements.front()->isSelectable()) fail("\"" + std::string(text) + "\" does nothing when tapped");
    elements.front()->tap();
  }
  settle();
  return *this;
}

HeadlessDriver& HeadlessDriver::tapFieldUnder(std::string_view headerTitle) {
  ScreenLayout screen = layout();
  bool below = false;
  for (const Element& e : screen.content) {
    // Each header restarts the match, so only inputs after the matching header and before the next
    // header qualify; the first one is tapped.
    if (e.kind == Element::Kind::Header) below = e.text == headerTitle;
    if (!below || !e.input) continue;
    if (!e.isSelectable()) fail("the field under \"" + std::string(headerTitle) + "\" is disabled");
    e.tap();
    settle();
    return *this;
  }
  fail("no field under a header \"" + std::string(headerTitle) + "\"");
}

HeadlessDriver& HeadlessDriver::tapHeaderButton(std::string_view headerTitle) {
  ScreenLayout screen = layout();
  for (const Element& e : screen.content) {
    if (e.kind != Element::Kind::Header || e.text != headerTitle) continue;
    if (!e.isSelectable()) fail("the header \"" + std::string(headerTitle) + "\" shows no button");
    e.tap();
    settle();
    return *this;
  }
  fail("no header \"" + std::string(headerTitle) + "\"");
}

HeadlessDriver& HeadlessDriver::tapAccessory(std::string_view rowText) {
  // Looks only through content elements, not bar items.
  Element e = element(rowText);
  if (!e.tapAccessory) fail("\"" + std::string(rowText) + "\" has no detail button");
  e.tapAccessory();
  settle();
  return *this;
}

HeadlessDriver& HeadlessDriver::remove(std::string_view rowText) {
  Element e = element(rowText);
  if (!e.remove) fail("\"" + std::string(rowText) + "\" cannot be deleted now");
  e.remove();
  settle();
  return *this;
}

HeadlessDriver& HeadlessDriver::type(std::string_view text) {
  ScreenLayout screen = layout();
  bool focused = false;
  // Typing needs a focused input and no dialog or busy overlay over the screen.
  for (const Element& e : screen.content) focused |= e.focused && e.input;
  if (!focused || screen.dialog || screen.busyTitle) fail("no field on screen has the focus to type \"" + std::string(text) + "\"");
  application_.window().typeText(text);
  settle();
  return *this;
}

HeadlessDriver& HeadlessDriver::backspace() {
  // Nothing on screen is checked first; the window decides what the key does.
  application_.window().deleteBackward();
  settle();
  return *this;
}

HeadlessDriver& HeadlessDriver::pressReturn() {
  application_.window().pressReturn();
  settle();
  return *this;
}

HeadlessDriver& HeadlessDriver::choose(std::string_view buttonTitle) {
  ScreenLayout screen = layout();
  if (!screen.dialog) fail("no dialog to choose \"" + std::string(buttonTitle) + "\" in");
  const auto& buttons = screen.dialog->buttons;
  // Titles must match exactly, and the first matching button is chosen through the layout's choose
  // callback.
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] != buttonTitle) continue;
    screen.dialog->choose(i);
    settle();
    return *this;
  }
  fail("the dialog has no button \"" + std::string(buttonTitle) + "\"");
}

HeadlessDriver& HeadlessDriver::selectTab(std::string_view title) {
  ScreenLayout screen = layout();
  for (const auto& tab : screen.tabs) {
    if (tab.title != title) continue;
    // A tab without a select callback fails here rather than being skipped.
    if (!tab.select) fail("the tab \"" + std::string(title) + "\" cannot be chosen now");
    tab.select();
    settle();
    return *this;
  }
  fail("no tab \"" + std::string(title) + "\"");
}

HeadlessDriver& HeadlessDriver::goBack() {
  ScreenLayout screen = layout();
  if (!screen.navigationBar || !screen.navigationBar->back || !screen.navigationBar->back->tap) fail("no back button");
  screen.navigationBar->back->tap();
  settle();
  return *this;
}

HeadlessDriver& HeadlessDriver::cancel() {
  if (!application_.window().cancel()) fail("nothing to cancel");
  settle();
  return *this;
}

}  // namespace corvane::platform

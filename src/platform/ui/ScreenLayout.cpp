/*
 * Renders a ScreenLayout as plain text, top to bottom. The navigation bar comes first, then one
 * line per content element, then the section index, tabs, activity marks and dialog, each only
 * when present. Actions are not rendered, only what shows.
 */
#include "platform/ui/ScreenLayout.h"

#include <cmath>
#include <sstream>

namespace corvane::platform {
namespace {

std::string item(const ScreenLayout::BarItem& bar) {
  // A disabled item shows as "[Edit (disabled)]".
  return "[" + bar.title + (bar.enabled ? "" : " (disabled)") + "]";
}

// None adds nothing to the row.
std::string accessoryMark(ScreenLayout::Accessory accessory) {
  switch (accessory) {
    case ScreenLayout::Accessory::DisclosureIndicator: return " >";
    case ScreenLayout::Accessory::DetailButton: return " (i)";
    case ScreenLayout::Accessory::Checkmark: return " \u2713";
    case ScreenLayout::Accessory::None: break;
  }
  return {};
}

void writeElement(std::ostringstream& out, const ScreenLayout::Element& e) {
  using Kind = ScreenLayout::Element::Kind;
  // A two-character lead on every element marks the focused one with "> " and keeps the columns
  // aligned.
  out << (e.focused ? "> " : "  ");
  switch (e.kind) {
    case Kind::Header:
      out << "== " << e.text << " ==";
      // A header with a button renders as "== Groups == [Add]".
      if (!e.buttonTitle.empty()) out << " [" << e.buttonTitle << "]";
      break;
    case Kind::Footer: out << "-- " << e.text << " --"; break;
    case Kind::Row:
      out << e.text;
      // A detail shown below is joined with " | " and one shown beside with ": ", as in "Port |
      // 80" versus "Port: 80".
      if (!e.detail.empty()) out << (e.detailBelow ? " | " : ": ") << e.detail;
      if (!e.badgeImageName.empty()) out << " {" << e.badgeImageName << "}";
      out << accessoryMark(e.accessory);
      // An unset switchOn adds nothing; a switch row adds " [on]" or " [off]".
      if (e.switchOn) out << (*e.switchOn ? " [on]" : " [off]");
      // Only rows given a remove action (edit mode) are marked "(delete)".
      if (e.remove) out << " (delete)";
      break;
    case Kind::Field:
    case Kind::SearchField:
      if (!e.text.empty()) out << e.text << ": ";
      // An empty value shows the placeholder in parentheses, as in "[(Search)]"; any typed value
      // replaces it.
      out << "[" << (e.value.empty() ? "(" + e.placeholder + ")" : e.value) << "]";
      break;
    case Kind::TextArea: out << (e.text.empty() ? "" : e.text + ": ") << "[[" << e.value << "]]"; break;
    // A button without a title shows its image name instead.
    case Kind::Button: out << "<" << (e.text.empty() ? e.imageName : e.text) << ">"; break;
    // Rounded to a whole percent: 0.375 gives 37.5, which lround turns into 38%.
    case Kind::Progress: out << "Progress " << std::lround(e.progress * 100) << "%"; break;
    case Kind::Text: out << e.text; break;
    case Kind::Link: out << "<" << e.text << ">"; break;
  }
  // The disabled and dimmed marks are appended after the element, whatever its kind.
  if (!e.enabled) out << " (disabled)";
  if (e.dimmed) out << " (dimmed)";
  out << "\n";
}

}  // namespace

std::string ScreenLayout::text() const {
  std::ostringstream out;
  if (navigationBar) {
    const NavigationBar& bar = *navigationBar;
    if (!bar.prompt.empty()) out << bar.prompt << "\n";
    std::string line;
    // A back button is written as "[< Groups] " ahead of the left items.
    if (bar.back) line += "[< " + bar.back->title + "] ";
    for (const auto& b : bar.left) line += item(b) + " ";
    // With no title, the image name is shown in braces.
    line += bar.title.empty() ? "{" + bar.titleImageName + "}" : bar.title;
    for (const auto& b : bar.right) line += " " + item(b);
    out << line << "\n";
  }
  for (const auto& e : content) writeElement(out, e);
  if (!sectionIndex.empty()) {
    out << "Index:";
    for (const auto& s : sectionIndex) out << " " << s;
    out << "\n";
  }
  if (!tabs.empty()) {
    out << "Tabs:";
    for (const auto& t : tabs) out << (t.selected ? " [" + t.title + "]" : " " + t.title);
    out << "\n";
  }
  if (networkActivity) out << "(network activity)\n";
  // A set but empty busyTitle prints "(busy)"; "Saving" prints "(busy: Saving)".
  if (busyTitle) out << "(busy" << (busyTitle->empty() ? "" : ": " + *busyTitle) << ")\n";
  if (dialog) {
    // Indexed by the Dialog::Kind value, so this array must list the kinds in the enum's order.
    static const char* const kKinds[] = {"Alert", "Sheet", "Menu"};
    out << kKinds[static_cast<int>(dialog->kind)] << ":";
    if (!dialog->title.empty()) out << " " << dialog->title;
    out << "\n";
    if (!dialog->message.empty()) out << dialog->message << "\n";
    // All buttons go on one line, each in brackets; the newline is written even when there are
    // none.
    for (const auto& b : dialog->buttons) out << "[" << b << "] ";
    out << "\n";
  }
  return out.str();
}

}  // namespace corvane::platform

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

class Responder;

// What the key window shows at one moment, top to bottom, with what each part
// does when the user acts on it. It is built afresh from the screens after
// every event; a front end draws it and the headless driver reads it. The
// actions are valid until the next event changes the screens.
class ScreenLayout {
 public:
  using Action = std::function<void()>;

  struct BarItem {
    std::string title;
    std::string imageName;
    bool enabled = true;
    bool prominent = false;  // the "Done" style
    Action tap;
  };

  struct NavigationBar {
    std::string prompt;
    std::string title;
    std::string titleImageName;
    std::optional<BarItem> back;
    std::vector<BarItem> left;
    std::vector<BarItem> right;
  };

  enum class Accessory { None, DisclosureIndicator, DetailButton, Checkmark };

  struct Element {
    enum class Kind { Header, Footer, Row, Field, TextArea, Button, Progress, SearchField, Text, Link };
    Kind kind = Kind::Row;
    std::string text;         // title, label, button title, paragraph or link text
    std::string detail;       // detail text of a row (may hold several lines)
    bool detailBelow = true;  // detail under the text, or beside it
    bool wrapDetail = false;  // the detail takes as many lines as it needs
    std::string value;        // a field's or text area's text as shown (bullets for secure entry)
    std::string placeholder;  // a field's placeholder, shown while it is empty
    std::string returnKey;    // a field's Return key label
    std::string imageName;    // row icon or button image
    std::string badgeImageName;
    std::string buttonTitle;  // a header's button
    Accessory accessory = Accessory::None;
    std::optional<bool> switchOn;
    double progress = 0;
    double shade = 1.0;  // background: 1 white, lower is darker
    bool enabled = true;
    bool dimmed = false;
    bool focused = false;
    Action tap;             // Enter on it; empty when it does nothing
    Action tapAccessory;    // the detail button
    Action remove;          // delete in edit mode
    Responder* input = nullptr;  // where typing goes when it has the focus

    bool isSelectable() const { return tap != nullptr && enabled; }
  };

  struct Tab {
    std::string title;
    std::string imageName;
    bool selected = false;
    Action select;
  };

  struct Dialog {
    enum class Kind { Alert, ActionSheet, EditMenu };
    Kind kind = Kind::Alert;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::optional<size_t> cancelButton;
    std::function<void(size_t)> choose;
  };

  // Identifies the screen shown (changes when another screen comes to the top).
  uintptr_t screenId = 0;
  std::optional<NavigationBar> navigationBar;
  std::vector<Element> content;
  std::vector<std::string> sectionIndex;
  std::vector<Tab> tabs;
  std::optional<Dialog> dialog;
  std::optional<std::string> busyTitle;
  bool networkActivity = false;
  // Ends a running search (Escape); set by an active search bar.
  Action cancelSearch;
  // Set by a view that covers the views after it (the search results).
  bool coverRest = false;

  void add(Element element) { content.push_back(std::move(element)); }

  // A plain-text rendering, one line per bar, element and dialog part.
  std::string text() const;
};

}  // namespace corvane::platform

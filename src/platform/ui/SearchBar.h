#pragma once

#include <string>

#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace corvane::platform {

class SearchController;

// The search text entry above a list. Bound to a search controller, taking the
// focus starts a search and every change of the text is reported to it.
class SearchBar : public View, public Responder {
 public:
  static constexpr const char* kCancelTitle = "Cancel";

  SearchBar() = default;
  ~SearchBar() override;

  const std::string& text() const { return text_; }
  // The program's own change; not reported as typing.
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(std::string text) { placeholder_ = std::move(text); }
  void setController(SearchController* controller) { controller_ = controller; }

  void insertText(std::string_view utf8) override;
  void deleteBackward() override;
  // The Search key only hides the keyboard.
  void pressReturn() override { resignFirstResponder(); }
  void didBecomeFirstResponder() override;

  void layout(ScreenLayout& screen) override;

 private:
  void changed();

  std::string text_;
  std::string placeholder_;
  SearchController* controller_ = nullptr;
};

}  // namespace corvane::platform

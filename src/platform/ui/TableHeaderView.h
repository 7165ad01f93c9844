#pragma once

#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ScreenLayout.h"
#include "platform/ui/View.h"

namespace corvane::platform {

// A custom header or footer of a table or of one of its sections: a title or
// an image, and a button (hidden until shown).
class TableHeaderView : public View {
 public:
  explicit TableHeaderView(std::string title = {});

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& imageName() const { return imageName_; }
  void setImageName(std::string name) { imageName_ = std::move(name); }
  Button& button() { return button_; }

  // As a section or table header.
  void layout(ScreenLayout& screen) override { layoutAs(screen, ScreenLayout::Element::Kind::Header); }
  void layoutAs(ScreenLayout& screen, ScreenLayout::Element::Kind kind);

 private:
  std::string title_;
  std::string imageName_;
  Button button_;
};

}  // namespace corvane::platform

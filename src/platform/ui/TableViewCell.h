#pragma once

#include <string>

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

class Switch;
class View;

// One row of a table: a text, a detail text (below it, or beside it in the
// value styles), an icon, a badge, an accessory and a background shade. A row
// may hold an editor (a text field or a text area; the row's text becomes its
// label) and a switch as its accessory; both belong to whoever made the row.
class TableViewCell {
 public:
  enum class Style { Default, Value1, Value2, Subtitle };
  using Accessory = ScreenLayout::Accessory;

  explicit TableViewCell(Style style = Style::Default) : style_(style) {}
  virtual ~TableViewCell() = default;
  TableViewCell(const TableViewCell&) = delete;
  TableViewCell& operator=(const TableViewCell&) = delete;

  Style style() const { return style_; }
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  const std::string& detailText() const { return detailText_; }
  void setDetailText(std::string text) { detailText_ = std::move(text); }
  // 1 by default; 0 lets the detail take as many lines as it needs.
  int detailTextLines() const { return detailTextLines_; }
  void setDetailTextLines(int lines) { detailTextLines_ = lines; }
  const std::string& imageName() const { return imageName_; }
  void setImageName(std::string name) { imageName_ = std::move(name); }
  const std::string& badgeImageName() const { return badgeImageName_; }
  void setBadgeImageName(std::string name) { badgeImageName_ = std::move(name); }
  Accessory accessoryType() const { return accessory_; }
  void setAccessoryType(Accessory accessory) { accessory_ = accessory; }
  // The accessory shown while the table is in edit mode.
  Accessory editingAccessoryType() const { return editingAccessory_; }
  void setEditingAccessoryType(Accessory accessory) { editingAccessory_ = accessory; }
  Switch* accessoryView() const { return switch_; }
  void setAccessoryView(Switch* control) { switch_ = control; }
  View* editor() const { return editor_; }
  void setEditor(View* editor) { editor_ = editor; }
  double backgroundShade() const { return shade_; }
  void setBackgroundShade(double shade) { shade_ = shade; }
  // A row that is not selectable ignores taps; a dimmed one shows grey text.
  bool isSelectable() const { return selectable_; }
  void setSelectable(bool selectable) { selectable_ = selectable; }
  bool isDimmed() const { return dimmed_; }
  void setDimmed(bool dimmed) { dimmed_ = dimmed; }

  // Adds the row's element; `editing` chooses the accessory.
  void layout(ScreenLayout& screen, bool editing) const;

 private:
  Style style_;
  std::string text_;
  std::string detailText_;
  int detailTextLines_ = 1;
  std::string imageName_;
  std::string badgeImageName_;
  Accessory accessory_ = Accessory::None;
  Accessory editingAccessory_ = Accessory::None;
  Switch* switch_ = nullptr;
  View* editor_ = nullptr;
  double shade_ = 1.0;
  bool selectable_ = true;
  bool dimmed_ = false;
};

}  // namespace corvane::platform

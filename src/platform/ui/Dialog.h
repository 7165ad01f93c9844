#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/ScreenLayout.h"

namespace corvane::platform {

// What alerts and action sheets share: a title, a message and buttons, shown
// above every screen until the user chooses a button. The window keeps a shown
// dialog alive, so the one who showed it may let it go.
class Dialog : public std::enable_shared_from_this<Dialog> {
 public:
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const std::string& title() const { return title_; }
  const std::string& message() const { return message_; }
  const std::vector<std::string>& buttons() const { return buttons_; }
  std::string buttonTitle(size_t index) const { return index < buttons_.size() ? buttons_[index] : std::string(); }
  std::optional<size_t> cancelButtonIndex() const { return cancelIndex_; }
  // The dialog must live in a shared pointer (std::make_shared).
  void show();
  bool isVisible() const { return visible_; }
  // The user chose the button: the dialog goes away, then the delegate hears of it.
  void choose(size_t index);
  // Takes the dialog away as if the button had been chosen, without the click callback.
  void dismiss(size_t index);

  virtual ScreenLayout::Dialog::Kind kind() const = 0;

 protected:
  Dialog(std::string title, std::string message) : title_(std::move(title)), message_(std::move(message)) {}
  void addButton(std::string title) { buttons_.push_back(std::move(title)); }
  void setCancelButtonIndex(size_t index) { cancelIndex_ = index; }
  virtual void clicked(size_t index) = 0;
  virtual void didDismiss(size_t index) = 0;

 private:
  std::string title_;
  std::string message_;
  std::vector<std::string> buttons_;
  std::optional<size_t> cancelIndex_;
  bool visible_ = false;
};

}  // namespace corvane::platform

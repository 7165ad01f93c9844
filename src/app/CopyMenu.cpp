/*
 * Builds an edit menu with Copy and then Cancel, and runs the stored action only when Copy, index
 * 0, is clicked.
 */
#include "app/CopyMenu.h"

namespace corvane {

CopyMenu::CopyMenu(std::function<void()> copy) : Dialog({}, {}), copy_(std::move(copy)) {
  addButton(kCopyTitle);
  addButton(kCancelTitle);
  setCancelButtonIndex(1);
}

void CopyMenu::clicked(size_t index) {
  if (index == 0 && copy_) copy_();
}

}  // namespace corvane

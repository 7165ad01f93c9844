#pragma once

#include <memory>

#include "files/FileManagerOperationDelegate.h"
#include "platform/ui/ViewController.h"

namespace corvane {

// The weak handle a background file operation keeps of a screen that is its
// delegate: the operation drops its callbacks once the screen is gone.
template <typename Screen>
std::weak_ptr<FileManagerOperationDelegate> operationDelegateHandle(Screen& screen) {
  std::shared_ptr<platform::ViewController> self = screen.shared_from_this();
  return std::shared_ptr<FileManagerOperationDelegate>(self, static_cast<FileManagerOperationDelegate*>(&screen));
}

}  // namespace corvane

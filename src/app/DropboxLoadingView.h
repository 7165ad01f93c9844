#pragma once

#include <string>

#include "platform/ui/BusyOverlay.h"

namespace corvane {

// The busy overlay the link screens show while a request runs ("Linking",
// "Creating Account"): it covers the window and keeps touches away from the
// screen beneath.
class DropboxLoadingView {
 public:
  explicit DropboxLoadingView(std::string title) : overlay_(std::move(title)) {}
  const std::string& title() const { return overlay_.title(); }
  void show() { overlay_.show(); }
  void dismiss() { overlay_.dismiss(); }
  bool isShown() const { return overlay_.isShown(); }

 private:
  platform::BusyOverlay overlay_;
};

}  // namespace corvane

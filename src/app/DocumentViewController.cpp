/*
 * Shows one bundled document in an embedded view that this controller is delegate of. Clicked
 * links to web addresses are passed to the app and the page stays put; every other load goes
 * ahead. Load failures are only logged.
 */
#include "app/DocumentViewController.h"

#include "app/CorvaneAppDelegate.h"
#include "platform/FileLocations.h"
#include "platform/Log.h"

namespace corvane {
namespace {
constexpr char kFileScheme[] = "file://";
}

DocumentViewController::DocumentViewController(CorvaneAppDelegate& app, std::string document)
    : app_(app), document_(std::move(document)) {
  view_.setDelegate(this);
  view_.setScalesPageToFit(true);
}

void DocumentViewController::loadView() {
  addSubview(view_);
  // The document name is joined to the resources directory with a slash.
  view_.loadFile(platform::FileLocations::resourcesDirectory() + "/" + document_);
}

bool DocumentViewController::shouldStartLoad(platform::DocumentView&, const std::string& url, NavigationType type) {
  platform::logf("expected:%d, got:%d for %s", static_cast<int>(NavigationType::LinkClicked), static_cast<int>(type),
                 url.c_str());
  // Only link clicks are filtered; the initial load and any other navigation go ahead.
  if (type != NavigationType::LinkClicked) return true;
  // Pages of the handbook link to one another; everything else belongs to a browser.
  if (url.rfind(kFileScheme, 0) == 0) return true;
  app_.openURL(url);
  // Returning false keeps the current page in place while the app opens the URL outside.
  return false;
}

void DocumentViewController::didFailLoad(platform::DocumentView&, const std::string& reason) {
  platform::logf("cannot show %s: %s", document_.c_str(), reason.c_str());
}

}  // namespace corvane

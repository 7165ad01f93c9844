#pragma once

#include <string>

#include "platform/ui/DocumentView.h"
#include "platform/ui/ViewController.h"

namespace corvane {

class CorvaneAppDelegate;

// Shows one document of Corvane's resources (the help and the about page).
// A tapped link to a web address is opened outside Corvane and the page stays
// as it was; links between the local documents are followed in place.
class DocumentViewController : public platform::ViewController, public platform::DocumentViewDelegate {
 public:
  static constexpr char kHelpDocument[] = "handbook.html";
  static constexpr char kHelpTitle[] = "Help";
  static constexpr char kHelpImage[] = "about.png";
  static constexpr char kAboutDocument[] = "about.html";
  static constexpr char kAboutTitle[] = "About";
  static constexpr char kAboutImage[] = "news.png";

  DocumentViewController(CorvaneAppDelegate& app, std::string document);

  platform::DocumentView& documentView() { return view_; }

  void loadView() override;
  bool shouldStartLoad(platform::DocumentView&, const std::string& url, NavigationType type) override;
  void didFailLoad(platform::DocumentView&, const std::string& reason) override;

 private:
  CorvaneAppDelegate& app_;
  std::string document_;
  platform::DocumentView view_;
};

}  // namespace corvane

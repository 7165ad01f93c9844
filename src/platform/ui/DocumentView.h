#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/View.h"

namespace corvane::platform {

class DocumentView;

// Optional callbacks of a document view.
class DocumentViewDelegate {
 public:
  // The platform's numbering: 0 is a tapped link.
  enum class NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };
  virtual ~DocumentViewDelegate() = default;
  // Asked before every load; false stops it.
  virtual bool shouldStartLoad(DocumentView&, const std::string& /*url*/, NavigationType) { return true; }
  virtual void didFailLoad(DocumentView&, const std::string& /*reason*/) {}
};

// Shows a document of the application's resources (an HTML page or plain
// text) as paragraphs and links. A tapped link asks the delegate first; a
// link to another local document is then shown in its place.
class DocumentView : public View {
 public:
  struct Block {
    std::string text;
    std::string url;  // empty for a paragraph
  };
  static constexpr const char* kCannotShow = "This document cannot be shown here: ";

  void setDelegate(DocumentViewDelegate* delegate) { delegate_ = delegate; }
  bool scalesPageToFit() const { return scalesPageToFit_; }
  void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

  void loadFile(const std::string& path);
  // Shows the page; relative links are resolved against baseURL.
  void loadHTML(std::string_view html, std::string baseURL);

  const std::string& url() const { return url_; }
  const std::vector<Block>& blocks() const { return blocks_; }

  // The user tapped the link.
  void tapLink(const std::string& url);

  void layout(ScreenLayout& screen) override;

 private:
  void show(const std::string& path);
  std::string resolve(const std::string& href) const;

  DocumentViewDelegate* delegate_ = nullptr;
  bool scalesPageToFit_ = false;
  std::string url_;
  std::vector<Block> blocks_;
};

}  // namespace corvane::platform

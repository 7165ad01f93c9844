#pragma once

#include <string>

namespace corvane::platform {

// A screen's entry in a tab bar: a title and an image, or the system's
// standard search item (titled "Search").
class TabBarItem {
 public:
  static constexpr const char* kSearchTitle = "Search";
  static constexpr const char* kSearchImage = "search";

  TabBarItem() = default;
  TabBarItem(std::string title, std::string imageName) : title_(std::move(title)), imageName_(std::move(imageName)) {}
  static TabBarItem search() { return TabBarItem(kSearchTitle, kSearchImage); }

  const std::string& title() const { return title_; }
  const std::string& imageName() const { return imageName_; }

 private:
  std::string title_;
  std::string imageName_;
};

}  // namespace corvane::platform

#pragma once

#include <functional>
#include <string>

namespace corvane {

// Hands web addresses to the world outside Corvane. An address that starts
// with "-" (it would reach the opener as an option) or holds control
// characters (it could scribble on the terminal) is refused.
class URLOpener {
 public:
  // What opening means: the platform's opener (xdg-open under a desktop).
  using Opener = std::function<void(const std::string& url)>;
  // The short notice shown for each attempt.
  using Notice = std::function<void(const std::string& text)>;

  static constexpr char kOpeningNotice[] = "Open in a browser: ";
  static constexpr char kRefusedNotice[] = "This address cannot be opened";

  URLOpener(Opener opener, Notice notice) : opener_(std::move(opener)), notice_(std::move(notice)) {}

  static bool isSafe(const std::string& url);
  // Opens the address (when it is safe) and says so; returns whether it was handed over.
  bool open(const std::string& url);

 private:
  Opener opener_;
  Notice notice_;
};

}  // namespace corvane

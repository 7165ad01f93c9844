#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::platform {

// The desktop's clipboard, reached through its command-line programs:
// wl-copy / wl-paste under Wayland, xclip or xsel under X11. Which one is
// decided from the environment (WAYLAND_DISPLAY, DISPLAY) and PATH when the
// object is made; without any, there is no desktop clipboard.
class DesktopClipboard {
 public:
  // The clipboard reachable from this session, or null.
  static std::unique_ptr<DesktopClipboard> detect();

  // Replaces the desktop clipboard's text; returns whether that worked. An
  // empty text clears the clipboard. `sensitive` asks the desktop to keep the
  // text out of clipboard histories where the program in use can say so.
  bool write(const std::string& text, bool sensitive);
  // The clipboard's current text; absent when it holds none or cannot be read.
  std::optional<std::string> read();

  // Which program family is in use: "wayland", "xclip" or "xsel".
  const std::string& kind() const { return kind_; }

  static constexpr double kTimeoutSeconds = 2.0;

 private:
  DesktopClipboard(std::string kind, std::vector<std::string> copy, std::vector<std::string> clear,
                   std::vector<std::string> paste);

  std::string kind_;
  std::vector<std::string> copy_, clear_, paste_;
};

}  // namespace corvane::platform

#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace corvane {
class FileManager;
namespace platform { class ViewController; class SecretText; }

// What the database screens ask of the application shell (the application delegate implements it).
class Navigator {
 public:
  virtual ~Navigator() = default;
  virtual FileManager& fileManager() = 0;
  // The same file manager, for the background file operations of the screens (an operation keeps
  // it alive while its thread runs).
  virtual std::shared_ptr<FileManager> sharedFileManager() = 0;
  // Closes the open database and shows the main screen with the file list. When the database has
  // unsaved changes the shell saves first (busy view); on failure it shows "Error Saving File" and stays.
  virtual void showMainView() = 0;
  // Shows a fresh database screen for the database the file manager has open.
  virtual void showKdb() = 0;
  // Makes a database screen that was kept aside (by the lock prompt) the current screen again.
  virtual void showKdbWithView(std::shared_ptr<platform::ViewController> kdbView) = 0;
  // The file manager's editable flag (false for databases opened from a URL).
  virtual bool isEditable() const = 0;
  // Icon name for a group/entry image number: "0".."68"; nullopt above 68.
  virtual std::optional<std::string> loadImage(uint32_t index) = 0;
  // Puts text on the pasteboard (marked as a password when isPassword); the shell starts the
  // clipboard-clearing wait for it.
  virtual void copyToPasteboard(const platform::SecretText& text, bool isPassword) = 0;
  // Opens a web address outside Corvane (xdg-open, refused for "-..." and control characters)
  // and shows it on the status line.
  virtual void openURL(const std::string& url) = 0;
  // A short notice on the status line (stands in for toasts).
  virtual void showNotice(const std::string& text) = 0;
};
}  // namespace corvane

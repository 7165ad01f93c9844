#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane {
namespace platform {
class UserDefaults;
}

// The user's settings in the settings store, with their keys, defaults and the
// choices the settings screen offers.
class Settings {
 public:
  static constexpr char kDropboxFolderKey[] = "dropbox_folder";
  static constexpr char kTimeoutKey[] = "timeout";
  static constexpr char kClipboardKey[] = "clipboard";

  static constexpr char kDefaultDropboxFolder[] = "/Crypted";
  static constexpr int64_t kDefaultClipboardSeconds = 10;
  // "Never" is a number of seconds no absence reaches, not a special value.
  static constexpr int64_t kNever = 200000000;
  // The clipboard is emptied only for delays from 1 to this many seconds.
  static constexpr int64_t kLongestClipboardDelay = 300;

  struct Choice {
    const char* label;
    int64_t seconds;
  };
  static const std::vector<Choice>& timeoutChoices();
  static const std::vector<Choice>& clipboardChoices();
  // The index shown for a stored value: the last choice whose value is not
  // above it, else the first.
  static size_t choiceIndex(const std::vector<Choice>& choices, int64_t value);

  explicit Settings(platform::UserDefaults& store) : store_(store) {}

  // At launch: stores each default whose key has no value yet ("/Crypted" for
  // the Dropbox folder, 10 seconds for the clipboard) and writes the store
  // through when anything was stored.
  void registerDefaults();

  std::string dropboxFolder() const;
  void setDropboxFolder(const std::string& folder);
  // Seconds of absence after which an open database locks; absent reads 0.
  int64_t timeout() const;
  void setTimeout(int64_t seconds);
  // Seconds after which a copied text is emptied from the clipboard.
  int64_t clipboard() const;
  void setClipboard(int64_t seconds);
  // Whether a clipboard delay empties the clipboard at all (1 to 300 seconds).
  static bool clearsClipboard(int64_t seconds) { return seconds >= 1 && seconds <= kLongestClipboardDelay; }

  platform::UserDefaults& store() { return store_; }

 private:
  platform::UserDefaults& store_;
};

}  // namespace corvane

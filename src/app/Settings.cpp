/*
 * Reads and writes the settings through the UserDefaults store, writing the store through after
 * each change. Also offers the fixed choice lists that the settings screen maps stored values
 * onto.
 */
#include "app/Settings.h"

#include "platform/UserDefaults.h"

namespace corvane {

const std::vector<Settings::Choice>& Settings::timeoutChoices() {
  // Never is kNever seconds, so the list stays in ascending order, which choiceIndex depends on.
  static const std::vector<Choice> choices{{"Immediately", 0}, {"10 Seconds", 10}, {"30 Seconds", 30}, {"1 Minute", 60},
                                           {"5 Minutes", 300}, {"1 Hour", 3600},   {"Never", kNever}};
  return choices;
}

const std::vector<Settings::Choice>& Settings::clipboardChoices() {
  static const std::vector<Choice> choices{
      {"10 Seconds", 10}, {"30 Seconds", 30}, {"1 Minute", 60}, {"5 Minutes", 300}, {"Never", kNever}};
  return choices;
}

size_t Settings::choiceIndex(const std::vector<Choice>& choices, int64_t value) {
  // Example for the timeout list: 45 gives index 2 ("30 Seconds") and 0 gives 0. -5 also gives 0,
  // because the first index is the fallback.
  size_t index = 0;
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i].seconds <= value) index = i;
  return index;
}

void Settings::registerDefaults() {
  bool stored = false;
  // Only a missing string counts as unset, so a stored empty folder is kept.
  if (!store_.stringForKey(kDropboxFolderKey)) {
    store_.setString(kDropboxFolderKey, kDefaultDropboxFolder);
    stored = true;
  }
  // Without a stored value the settings row would show "10 Seconds" while
  // nothing is ever emptied: store what the row shows.
  if (!store_.objectForKey(kClipboardKey)) {
    store_.setInteger(kClipboardKey, kDefaultClipboardSeconds);
    stored = true;
  }
  // The store is written through only when a default was added.
  if (stored) store_.synchronize();
}

std::string Settings::dropboxFolder() const {
  return store_.stringForKey(kDropboxFolderKey).value_or(kDefaultDropboxFolder);
}

void Settings::setDropboxFolder(const std::string& folder) {
  store_.setString(kDropboxFolderKey, folder);
  store_.synchronize();
}

int64_t Settings::timeout() const { return store_.integerForKey(kTimeoutKey); }

void Settings::setTimeout(int64_t seconds) {
  store_.setInteger(kTimeoutKey, seconds);
  store_.synchronize();
}

int64_t Settings::clipboard() const { return store_.integerForKey(kClipboardKey); }

void Settings::setClipboard(int64_t seconds) {
  store_.setInteger(kClipboardKey, seconds);
  store_.synchronize();
}

}  // namespace corvane

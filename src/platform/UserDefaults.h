#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/PropertyListValue.h"

namespace corvane::platform {

// The user-defaults store: the program's settings, one XML property list
// (a dictionary) in the configuration folder, readable only by the user.
//
// Getters behave like the platform's: an absent or unsuitable integer, real or
// boolean reads 0 / false; an absent string, data, dictionary or array is
// absent; numbers read as strings give their text and numeric strings read as
// numbers give their value. Setters change the store in memory;
// synchronize() writes all of it through to disk atomically, and the store
// writes itself once more when it goes away (the process-wide store: when the
// process exits) if anything is unsaved.
//
// A missing file starts an empty store. A damaged one does too, with a line
// in the log; it stays on disk untouched until a setter runs, and is then
// kept beside the new file with ".damaged" appended.
//
// Thread-safe.
class UserDefaults {
 public:
  // A store kept in the file at `path`.
  explicit UserDefaults(std::string path);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The process-wide store, in configurationDirectory()/"settings.plist".
  static UserDefaults& standardUserDefaults();
  // Points the process-wide store at another file (tests use a temporary
  // folder), after writing out what is unsaved; an empty optional goes back
  // to the default file. References to the store stay valid.
  static void setStandardUserDefaultsPath(std::optional<std::string> path);
  static std::string defaultPath();

  std::optional<PropertyListValue> objectForKey(const std::string& key) const;
  std::optional<std::string> stringForKey(const std::string& key) const;
  int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  std::optional<PropertyListValue::Data> dataForKey(const std::string& key) const;
  std::optional<PropertyListValue::Dictionary> dictionaryForKey(const std::string& key) const;
  std::optional<PropertyListValue::Array> arrayForKey(const std::string& key) const;

  // Stores the value. A value the file format cannot carry (text that is not
  // UTF-8, for one) is refused with a log line and false.
  bool setObject(const std::string& key, PropertyListValue value);
  void setString(const std::string& key, std::string value) { setObject(key, std::move(value)); }
  void setInteger(const std::string& key, int64_t value) { setObject(key, value); }
  void setDouble(const std::string& key, double value) { setObject(key, value); }
  void setBool(const std::string& key, bool value) { setObject(key, value); }
  void setData(const std::string& key, PropertyListValue::Data value) { setObject(key, std::move(value)); }
  void setDictionary(const std::string& key, PropertyListValue::Dictionary value) { setObject(key, std::move(value)); }
  void setArray(const std::string& key, PropertyListValue::Array value) { setObject(key, std::move(value)); }
  void removeObjectForKey(const std::string& key);

  // Writes the store to disk when it changed since the last write; returns
  // whether the file now holds the store.
  bool synchronize();

  std::string path() const;

 private:
  void loadLocked();
  bool writeLocked();

  mutable std::mutex mutex_;
  std::string path_;
  PropertyListValue::Dictionary values_;
  bool dirty_ = false;
  bool damaged_ = false;
};

}  // namespace corvane::platform

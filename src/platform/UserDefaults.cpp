/*
 * Keeps the settings dictionary in memory under a mutex, loading it from the file at construction
 * and again whenever the store is re-pointed. Setters only mark the store dirty. writeLocked puts
 * it on disk from synchronize, the destructor, a re-point, or the exit handler of the process-wide
 * store. Each typed getter takes a copy through objectForKey, then converts it by type, following
 * the platform's rules. A file that fails to load sets damaged_, and the next write moves that
 * file aside before writing a new one.
 */
#include "platform/UserDefaults.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/FileLocations.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/NamedException.h"
#include "platform/Path.h"
#include "platform/PropertyList.h"

namespace corvane::platform {
namespace {

constexpr char kSettingsFileName[] = "settings.plist";
constexpr char kDamagedSuffix[] = ".damaged";

// The leading integer of a text, as the platform reads a string as a number:
// white space, a sign and digits; anything after them is ignored, no digits
// read 0, and values beyond the range saturate.
int64_t leadingInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    auto digit = static_cast<uint64_t>(text[i] - '0');
    // Checks magnitude*10+digit against the uint64 range before computing it, so twenty 9s stop
    // here and saturate.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
      overflow = true;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // "-9223372036854775808" has magnitude kMax+1 and correctly gives the int64 minimum.
    if (overflow || magnitude > kMax) return std::numeric_limits<int64_t>::min();
    return -static_cast<int64_t>(magnitude);
  }
  if (overflow || magnitude > kMax) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(magnitude);
}

// A string read as a boolean: yes when, after white space, a sign and leading
// zeros, it begins with Y, y, T, t or a digit 1 to 9.
bool leadingBoolean(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // "  -0012" skips the space, sign and zeros and reads '1', giving true; "0" and "" give false.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t saturatingInteger(double value) {
  if (std::isnan(value)) return 0;
  // This literal rounds to 2^63 as a double, so any value at or above it, which would not fit,
  // saturates; smaller values truncate toward zero, so -2.7 gives -2.
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

struct StandardStore {
  std::mutex mutex;  // serialises re-pointing
  UserDefaults store{UserDefaults::defaultPath()};
};

// Never destroyed, as background threads may still use it while the process
// exits; what is unsaved is written out at exit instead.
StandardStore& standardStore() {
  // The lambda runs once, on first use, which also registers the exit handler.
  static StandardStore* instance = [] {
    auto* store = new StandardStore;
    // At exit this call finds the existing instance and creates nothing.
    std::atexit([] { standardStore().store.synchronize(); });
    return store;
  }();
  return *instance;
}

}  // namespace

UserDefaults::UserDefaults(std::string path) : path_(std::move(path)) {
  // loadLocked and writeLocked expect mutex_ to be held by their caller.
  std::lock_guard lock(mutex_);
  loadLocked();
}

UserDefaults::~UserDefaults() {
  std::lock_guard lock(mutex_);
  // A failed write here is only logged.
  if (dirty_) writeLocked();
}

UserDefaults& UserDefaults::standardUserDefaults() { return standardStore().store; }

std::string UserDefaults::defaultPath() {
  return Path::appendingPathComponent(FileLocations::configurationDirectory(), kSettingsFileName);
}

void UserDefaults::setStandardUserDefaultsPath(std::optional<std::string> path) {
  StandardStore& standard = standardStore();
  // Locks are taken in this order: the re-point lock first, then the store's own.
  std::lock_guard repoint(standard.mutex);
  UserDefaults& store = standard.store;
  std::lock_guard lock(store.mutex_);
  // Unsaved changes go to the old file before the path changes.
  if (store.dirty_) store.writeLocked();
  store.path_ = path ? std::move(*path) : defaultPath();
  store.loadLocked();
}

void UserDefaults::loadLocked() {
  values_.clear();
  dirty_ = false;
  damaged_ = false;
  // A missing file is an empty store, not a damaged one.
  if (!FileSystem::fileExistsAtPath(path_)) return;
  try {
    PropertyListValue stored = PropertyList::readFile(path_);
    // A top level that is not a dictionary is also treated as damaged.
    if (!stored.isDictionary()) throw NamedException(kPropertyListError, "The top level is not a dictionary");
    values_ = std::move(stored.dictionary());
  } catch (const NamedException& e) {
    damaged_ = true;
    logf("UserDefaults: the settings file %s is damaged (%s); starting with empty settings", path_.c_str(),
         e.reason().c_str());
  }
}

bool UserDefaults::writeLocked() {
  std::string folder = Path::deletingLastPathComponent(path_);
  if (!folder.empty() && !FileSystem::createDirectory(folder, true)) {
    logf("UserDefaults: cannot create the folder %s", folder.c_str());
    // dirty_ stays set, so a later synchronize tries again.
    return false;
  }
  if (damaged_) {
    // Keep what was there for whoever wants to look at it.
    std::string aside = path_ + kDamagedSuffix;
    if (std::rename(path_.c_str(), aside.c_str()) == 0) {
      logf("UserDefaults: kept the damaged settings file as %s", aside.c_str());
    }
    // Cleared even if the rename failed, so the file is set aside at most once per load.
    damaged_ = false;
  }
  if (!PropertyList::writeFile(path_, values_)) {
    logf("UserDefaults: cannot write the settings file %s", path_.c_str());
    return false;
  }
  // The store holds credentials: only the user may read it, whatever the file had before.
  ::chmod(path_.c_str(), 0600);
  dirty_ = false;
  return true;
}

std::optional<PropertyListValue> UserDefaults::objectForKey(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  // Returns a copy, so nothing refers into the map once the lock is released.
  return it->second;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return std::nullopt;
  switch (value->type()) {
    case PropertyListValue::Type::kString:
      return value->string();
    case PropertyListValue::Type::kInteger:
      return std::to_string(value->integer());
    case PropertyListValue::Type::kBoolean:
      return value->boolean() ? "1" : "0";
    case PropertyListValue::Type::kReal: {
      char buffer[32];
      // %.17g is enough to read a double back unchanged: 0.1 gives "0.10000000000000001".
      std::snprintf(buffer, sizeof buffer, "%.17g", value->real());
      return buffer;
    }
    default:
      return std::nullopt;
  }
}

int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return 0;
  switch (value->type()) {
    case PropertyListValue::Type::kInteger:
      return value->integer();
    case PropertyListValue::Type::kReal:
      return saturatingInteger(value->real());
    case PropertyListValue::Type::kBoolean:
      return value->boolean() ? 1 : 0;
    case PropertyListValue::Type::kString:
      return leadingInteger(value->string());
    default:
      return 0;
  }
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return 0;
  switch (value->type()) {
    case PropertyListValue::Type::kInteger:
      return static_cast<double>(value->integer());
    case PropertyListValue::Type::kReal:
      return value->real();
    case PropertyListValue::Type::kBoolean:
      return value->boolean() ? 1 : 0;
    case PropertyListValue::Type::kString:
      // Parses the leading number only; text without one gives 0.
      return std::strtod(value->string().c_str(), nullptr);
    default:
      return 0;
  }
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value) return false;
  switch (value->type()) {
    case PropertyListValue::Type::kBoolean:
      return value->boolean();
    case PropertyListValue::Type::kInteger:
      return value->integer() != 0;
    case PropertyListValue::Type::kReal:
      return value->real() != 0;
    case PropertyListValue::Type::kString:
      return leadingBoolean(value->string());
    default:
      return false;
  }
}

std::optional<PropertyListValue::Data> UserDefaults::dataForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value || !value->isData()) return std::nullopt;
  return value->data();
}

std::optional<PropertyListValue::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value || !value->isDictionary()) return std::nullopt;
  return value->dictionary();
}

std::optional<PropertyListValue::Array> UserDefaults::arrayForKey(const std::string& key) const {
  auto value = objectForKey(key);
  if (!value || !value->isArray()) return std::nullopt;
  return value->array();
}

bool UserDefaults::setObject(const std::string& key, PropertyListValue value) {
  // Refuse now what could never be written, rather than failing every later write.
  try {
    // A trial serialisation of a one-entry dictionary, done before locking and then discarded.
    PropertyList::serialize(PropertyListValue::Dictionary{{key, value}});
  } catch (const NamedException& e) {
    logf("UserDefaults: cannot store the value for %s: %s", key.c_str(), e.reason().c_str());
    return false;
  }
  std::lock_guard lock(mutex_);
  values_.insert_or_assign(key, std::move(value));
  dirty_ = true;
  return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Removing an absent key leaves the store clean.
  if (values_.erase(key) > 0) dirty_ = true;
}

bool UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  // With nothing unsaved, a damaged file still on disk does not hold the store, so this gives
  // false until a setter runs.
  if (!dirty_) return !damaged_ || !FileSystem::fileExistsAtPath(path_);
  return writeLocked();
}

std::string UserDefaults::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace corvane::platform

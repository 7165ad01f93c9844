/*
 * Keeps per-version usage counters in the settings store. Before a launch or significant event is
 * counted, the stored version is compared with this program's version, and every counter is reset
 * when they differ.
 */
#include "ui/RatingPrompt.h"

#include "platform/Date.h"
#include "platform/UserDefaults.h"

namespace corvane {

RatingPrompt::RatingPrompt(platform::UserDefaults& store, std::string version)
    : store_(store), version_(std::move(version)) {}

void RatingPrompt::startVersionIfNew() {
  // Any stored version that differs from version_ resets all the bookkeeping below.
  if (store_.stringForKey(kCurrentVersionKey) == version_) return;
  store_.setString(kCurrentVersionKey, version_);
  store_.setDouble(kFirstUseDateKey, platform::Date::now().timeIntervalSince1970());
  store_.setInteger(kUseCountKey, 0);
  store_.setInteger(kSignificantEventCountKey, 0);
  store_.setBool(kRatedCurrentVersionKey, false);
  store_.setBool(kDeclinedToRateKey, false);
  // The reminder date is removed rather than set to a value, so no reminder from an earlier
  // version carries over.
  store_.removeObjectForKey(kReminderRequestDateKey);
}

void RatingPrompt::appLaunched() {
  startVersionIfNew();
  // startVersionIfNew runs first, so the first launch of a new version stores 1 and not the old
  // count plus one.
  store_.setInteger(kUseCountKey, store_.integerForKey(kUseCountKey) + 1);
}

void RatingPrompt::userDidSignificantEvent() {
  startVersionIfNew();
  store_.setInteger(kSignificantEventCountKey, store_.integerForKey(kSignificantEventCountKey) + 1);
}

}  // namespace corvane

#pragma once

#include <string>

namespace corvane {
namespace platform {
class UserDefaults;
}

// The bookkeeping of the rate-this-program prompt: when Corvane was first used,
// how often it was launched and how many significant events (databases opened)
// happened, per version, under its own keys of the settings store. A terminal
// program has no store page to send the user to, so it never asks; the
// counters are kept so that a front end that can ask finds them.
class RatingPrompt {
 public:
  static constexpr char kFirstUseDateKey[] = "kRatingPromptFirstUseDate";
  static constexpr char kUseCountKey[] = "kRatingPromptUseCount";
  static constexpr char kSignificantEventCountKey[] = "kRatingPromptSignificantEventCount";
  static constexpr char kDeclinedToRateKey[] = "kRatingPromptDeclinedToRate";
  static constexpr char kRatedCurrentVersionKey[] = "kRatingPromptRatedCurrentVersion";
  static constexpr char kReminderRequestDateKey[] = "kRatingPromptReminderRequestDate";
  static constexpr char kCurrentVersionKey[] = "kRatingPromptCurrentVersion";

  RatingPrompt(platform::UserDefaults& store, std::string version);

  // A launch: counts it; a new version starts the counters afresh.
  void appLaunched();
  // Something worth counting happened (a database was opened).
  void userDidSignificantEvent();
  // Whether a front end that can ask should ask now. Always false here.
  bool shouldAsk() const { return false; }

 private:
  void startVersionIfNew();

  platform::UserDefaults& store_;
  std::string version_;
};

}  // namespace corvane

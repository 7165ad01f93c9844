#pragma once

#include <chrono>
#include <string>

namespace corvane::cli {

// A progress bar on standard error for the key derivation, shown only when
// standard error is a terminal and the derivation takes more than a moment.
class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The derivation's report: a fraction as "%f" text.
  void report(const std::string& fraction);

 private:
  void draw(double fraction);
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace corvane::cli

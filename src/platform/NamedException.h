#pragma once

#include <stdexcept>
#include <string>

namespace corvane {

// A failure of the database core or the file manager: a short fixed name that
// callers classify ("DecryptError", "Unsupported", ...) and a short fixed reason.
class NamedException : public std::runtime_error {
 public:
  NamedException(std::string name, std::string reason)
      : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}

  const std::string& name() const noexcept { return name_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string name_;
  std::string reason_;
};

}  // namespace corvane

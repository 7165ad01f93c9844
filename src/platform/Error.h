#pragma once

#include <map>
#include <string>

namespace corvane::platform {

// A failure reported to a delegate rather than thrown: the domain names the
// component that failed ("StreamSocketErrorDomain", ...), the code is the
// domain's own number and the description a short English text. userInfo holds
// further details by key.
class Error {
 public:
  Error() = default;
  Error(std::string domain, long code, std::string description, std::map<std::string, std::string> userInfo = {})
      : domain_(std::move(domain)), code_(code), description_(std::move(description)), userInfo_(std::move(userInfo)) {}

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const std::string& localizedDescription() const { return description_; }
  const std::map<std::string, std::string>& userInfo() const { return userInfo_; }

  // "Error Domain=<domain> Code=<code> "<description>"", the form log lines use.
  std::string description() const {
    return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" + description_ + "\"";
  }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  std::string domain_;
  long code_ = 0;
  std::string description_;
  std::map<std::string, std::string> userInfo_;
};

// The domain of errno values; the description is strerror's text.
inline constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

}  // namespace corvane::platform

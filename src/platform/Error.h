#pragma once

#include <map>
#include <memory>
#include <string>

namespace corvane::platform {

// A failure handed to a delegate: a domain naming the component, an integer
// code within it, a description for people, and further details. The
// underlying error that caused this one, where there is one, is kept too.
class Error {
 public:
  using UserInfo = std::map<std::string, std::string>;

  Error() = default;
  Error(std::string domain, int code, std::string description, UserInfo userInfo = {})
      : domain_(std::move(domain)), code_(code), description_(std::move(description)), userInfo_(std::move(userInfo)) {}

  const std::string& domain() const { return domain_; }
  int code() const { return code_; }
  const std::string& localizedDescription() const { return description_; }
  const UserInfo& userInfo() const { return userInfo_; }
  const Error* underlyingError() const { return underlying_.get(); }

  Error withUnderlyingError(const Error& underlying) const {
    Error copy = *this;
    copy.underlying_ = std::make_shared<Error>(underlying);
    return copy;
  }

 private:
  std::string domain_;
  int code_ = 0;
  std::string description_;
  UserInfo userInfo_;
  std::shared_ptr<const Error> underlying_;
};

}  // namespace corvane::platform

#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One name/value pair of a request, as it takes part in OAuth signing.
class URLRequestParameter {
 public:
  URLRequestParameter() = default;
  URLRequestParameter(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), value_(std::move(value)) {}
  virtual ~URLRequestParameter() = default;
  URLRequestParameter(const URLRequestParameter&) = default;
  URLRequestParameter& operator=(const URLRequestParameter&) = default;
  URLRequestParameter(URLRequestParameter&&) noexcept = default;
  URLRequestParameter& operator=(URLRequestParameter&&) noexcept = default;

  const std::string& _name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::optional<std::string>& _value() const { return value_; }
  void set_value(std::optional<std::string> value) { value_ = std::move(value); }

  // "name=value", both percent-encoded; an absent value gives "name=".
  std::string URLEncodedParameterString() const;

  // The order parameters are signed in: by encoded name, then by encoded
  // value, comparing bytes. The server sorts the encoded forms, so sorting
  // anything else would give it a different base string.
  std::strong_ordering compare(const URLRequestParameter& other) const;

  // One parameter per entry, in the dictionary's order.
  static std::vector<URLRequestParameter> parametersFromDictionary(const std::map<std::string, std::string>& dictionary);
  // The encoded parameter strings joined with "&", in list order.
  static std::string parameterStringForParameters(const std::vector<URLRequestParameter>& parameters);

 private:
  std::string name_;
  std::optional<std::string> value_;
};

}  // namespace corvane

/*
 * Encodes, orders and joins request parameters for signing. An absent value counts as "" both when
 * encoding and when comparing.
 */
#include "dropbox/oauth/URLRequestParameter.h"

#include "dropbox/oauth/URIPercentEscapes.h"

namespace corvane {

std::string URLRequestParameter::URLEncodedParameterString() const {
  return stringByAddingURIPercentEscapes(name_) + "=" + stringByAddingURIPercentEscapes(value_.value_or(""));
}

std::strong_ordering URLRequestParameter::compare(const URLRequestParameter& other) const {
  // Both names are encoded on every comparison. Encoding can change the order: raw "Z" sorts
  // before "[", but encoded "%5B" sorts before "Z".
  if (const auto byName = stringByAddingURIPercentEscapes(name_) <=> stringByAddingURIPercentEscapes(other.name_);
      byName != 0) {
    return byName;
  }
  return stringByAddingURIPercentEscapes(value_.value_or("")) <=>
         stringByAddingURIPercentEscapes(other.value_.value_or(""));
}

std::vector<URLRequestParameter> URLRequestParameter::parametersFromDictionary(
    const std::map<std::string, std::string>& dictionary) {
  std::vector<URLRequestParameter> parameters;
  parameters.reserve(dictionary.size());
  for (const auto& [name, value] : dictionary) parameters.emplace_back(name, value);
  return parameters;
}

std::string URLRequestParameter::parameterStringForParameters(const std::vector<URLRequestParameter>& parameters) {
  std::string text;
  for (const URLRequestParameter& parameter : parameters) {
    // The separator goes only between items, so an empty list gives "" and a single parameter
    // gives no "&".
    if (!text.empty()) text += '&';
    text += parameter.URLEncodedParameterString();
  }
  return text;
}

}  // namespace corvane

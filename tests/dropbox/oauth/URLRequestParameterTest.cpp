/*
 * Checks how URLRequestParameter encodes one name=value pair, how it orders parameters by encoded
 * name and then encoded value, and the static helpers that build parameters from a map and join
 * them with "&". A missing value is encoded as an empty one and compares equal to it.
 */
#include "dropbox/oauth/URLRequestParameter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

TEST(URLRequestParameter, EncodesNameAndValue) {
  EXPECT_EQ(URLRequestParameter("a b", "c&d=e+f~").URLEncodedParameterString(), "a%20b=c%26d%3De%2Bf~");
  EXPECT_EQ(URLRequestParameter("empty", std::nullopt).URLEncodedParameterString(), "empty=");
  EXPECT_EQ(URLRequestParameter("name", "caf\xC3\xA9").URLEncodedParameterString(), "name=caf%C3%A9");
}

// The stable sort keeps equal parameters in their input order. compare gives a three-way ordering,
// which is turned into a less-than test here.
std::vector<std::string> sortedStrings(std::vector<URLRequestParameter> parameters) {
  std::stable_sort(parameters.begin(), parameters.end(),
                   [](const URLRequestParameter& a, const URLRequestParameter& b) { return a.compare(b) < 0; });
  std::vector<std::string> texts;
  for (const URLRequestParameter& parameter : parameters) texts.push_back(parameter.URLEncodedParameterString());
  return texts;
}

TEST(URLRequestParameter, SortsByEncodedNameThenEncodedValue) {
  // Same names go by value; "a/" sorts before "a." once encoded ("%2F" < "."),
  // which is the order a service provider computes the base string in.
  EXPECT_EQ(sortedStrings({{"x", "b"}, {"x", "a."}, {"oauth_token", "t"}, {"x", "a/"}, {"file", "f"}}),
            (std::vector<std::string>{"file=f", "oauth_token=t", "x=a%2F", "x=a.", "x=b"}));
  // Order is by the bytes of the encoded names. "A" (0x41) sorts before "a", and "a%20b" sorts
  // before "a1" because '%' (0x25) is below '1' (0x31).
  EXPECT_EQ(sortedStrings({{"a1", ""}, {"a b", ""}, {"a", "z"}, {"A", ""}}),
            (std::vector<std::string>{"A=", "a=z", "a%20b=", "a1="}));
  EXPECT_EQ(URLRequestParameter("n", "v").compare(URLRequestParameter("n", "v")), std::strong_ordering::equal);
  EXPECT_EQ(URLRequestParameter("n", std::nullopt).compare(URLRequestParameter("n", "")), std::strong_ordering::equal);
}

TEST(URLRequestParameter, DictionaryAndStringHelpers) {
  const std::vector<URLRequestParameter> parameters =
      URLRequestParameter::parametersFromDictionary({{"root", "dropbox"}, {"path", "/a b"}});
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(URLRequestParameter::parameterStringForParameters(parameters), "path=%2Fa%20b&root=dropbox");
  // An empty list gives an empty string, with no stray "&".
  EXPECT_EQ(URLRequestParameter::parameterStringForParameters({}), "");
}

}  // namespace
}  // namespace corvane

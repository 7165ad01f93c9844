/*
 * Checks the JSONValue helper, which parses a document and writes the parser's error trace to the
 * log only when parsing fails. LogCapture swaps the process log sink for a collector and clears it
 * on destruction, so each test sees only its own lines.
 */
#include "dropbox/json/JSONValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Log.h"

namespace corvane {
namespace {

// Collects log lines while it lives.
class LogCapture {
 public:
  LogCapture() {
    platform::setLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  // Resetting the sink keeps later log lines from going to a lambda that captured a destroyed
  // object.
  ~LogCapture() { platform::setLogSink({}); }
  std::vector<std::string> lines;
};

TEST(JSONValue, ReturnsTheDocumentWithoutLogging) {
  LogCapture log;
  std::optional<JsonNode> value = JSONValue("{\"token\": \"t\", \"secret\": \"s\"}");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value->dictionary()->find("secret")->string(), "s");
  EXPECT_TRUE(log.lines.empty());
}

TEST(JSONValue, LogsTheTraceOnFailure) {
  LogCapture log;
  // Three failures give three lines: an array error inside an object value, a fragment that is not
  // a document, and absent input; the first line carries both the innermost and the enclosing
  // error.
  EXPECT_FALSE(JSONValue("{\"a\": [1,]}").has_value());
  EXPECT_FALSE(JSONValue("true").has_value());
  EXPECT_FALSE(JSONValue(std::nullopt).has_value());
  ASSERT_EQ(log.lines.size(), 3u);
  const std::string prefix = "-JSONValue failed. Error trace is: (";
  EXPECT_EQ(log.lines[0].rfind(prefix, 0), 0u) << log.lines[0];
  EXPECT_NE(log.lines[0].find("Code=9 \"Trailing comma disallowed in array\""), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[0].find("Code=3 \"Object value expected for key: a\""), std::string::npos) << log.lines[0];
  EXPECT_NE(log.lines[1].find("Code=4 \"Valid fragment, but not JSON\""), std::string::npos) << log.lines[1];
  EXPECT_NE(log.lines[2].find("Code=12 \"Input was 'nil'\""), std::string::npos) << log.lines[2];
}

}  // namespace
}  // namespace corvane

/*
 * Parses text that must hold a JSON array or object and, on failure, logs the parser's error trace
 * in place of the "%@" marker.
 */
#include "dropbox/json/JSONValue.h"

#include "dropbox/json/JsonParser.h"
#include "platform/Log.h"

namespace corvane {

std::optional<JsonNode> JSONValue(std::optional<std::string_view> text) {
  JsonParser parser;
  std::optional<JsonNode> value = parser.objectWithString(text);
  if (!value) {
    std::string line = kJSONValueFailedLog;
    line.replace(line.find("%@"), 2, JsonBase::describeErrorTrace(parser.errorTrace()));
    platform::log(line);
  }
  return value;
}

}  // namespace corvane

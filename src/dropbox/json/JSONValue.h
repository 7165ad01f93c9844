#pragma once

#include <optional>
#include <string_view>

#include "dropbox/json/JsonNode.h"

namespace corvane {

// The log line written when JSONValue fails; the error trace follows it.
inline constexpr char kJSONValueFailedLog[] = "-JSONValue failed. Error trace is: %@";

// The dictionary or array a JSON text holds, read with a fresh parser; on
// failure the error trace goes to the log and the result is absent.
std::optional<JsonNode> JSONValue(std::optional<std::string_view> text);

}  // namespace corvane

// Feeds arbitrary bytes to the JSON reader. A failure must come back as an
// absent value with a non-empty error trace; anything else is a finding.
#include <cstdlib>
#include <string_view>

#include "dropbox/json/JsonParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corvane::JsonParser parser;
  const bool parsed = parser.fragmentWithString(text).has_value();
  if (parsed == !parser.errorTrace().empty()) std::abort();
  const bool document = parser.objectWithString(text).has_value();
  if (document && !parsed) std::abort();
  return 0;
}

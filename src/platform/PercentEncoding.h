#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace corvane::platform {

// The characters a URI never needs to escape: ALPHA, DIGIT, "-", ".", "_", "~".
bool isUnreservedUriCharacter(char c);
// "%XX" (upper-case digits) for every byte the predicate does not keep; by
// default every byte but the unreserved characters.
std::string percentEncode(std::string_view bytes, const std::function<bool(char)>& keep = isUnreservedUriCharacter);
// Every "%XX" with two hexadecimal digits becomes its byte; anything else,
// a lone or malformed "%" included, stays as it is.
std::string percentDecode(std::string_view text);

}  // namespace corvane::platform

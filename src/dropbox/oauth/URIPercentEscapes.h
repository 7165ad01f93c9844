#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Percent-encoding of OAuth names and values: the text is normalised to
// Unicode form C, encoded as UTF-8, and every byte other than A-Z, a-z, 0-9,
// "-", ".", "_" and "~" is written as "%" and two upper-case hex digits.
// Bytes that are not well-formed UTF-8 are escaped as they are.
std::string stringByAddingURIPercentEscapes(std::string_view text);

}  // namespace corvane

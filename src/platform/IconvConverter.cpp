/*
 * Wraps an iconv descriptor that converts from one character set to another and stays open for the
 * object's lifetime. Each conversion first resets it to its initial shift state, so calls do not
 * affect each other. convert() builds its result through a fixed stack buffer, while convertInto()
 * writes only into memory the caller supplies.
 */
#include "platform/IconvConverter.h"

#include <cerrno>

namespace corvane::platform {

// iconv_open takes the target name first, so the arguments are given in reverse order.
IconvConverter::IconvConverter(const std::string& from, const std::string& to)
    : descriptor_(iconv_open(to.c_str(), from.c_str())) {}

IconvConverter::~IconvConverter() {
  if (valid()) iconv_close(descriptor_);
}

bool IconvConverter::knows(const std::string& name) { return IconvConverter(name, "UTF-8").valid(); }

std::optional<std::string> IconvConverter::convert(std::span<const uint8_t> input, Invalid invalid) {
  if (!valid()) return std::nullopt;
  iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  std::string out;
  char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
  size_t inLeft = input.size();
  char buffer[4096];
  // The final call with no input flushes a stateful encoding's closing sequence.
  for (bool flushing = false;;) {
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    size_t result = flushing ? iconv(descriptor_, nullptr, nullptr, &o, &outLeft)
                             : iconv(descriptor_, &in, &inLeft, &o, &outLeft);
    int failure = result == static_cast<size_t>(-1) ? errno : 0;
    out.append(buffer, static_cast<size_t>(o - buffer));
    // E2BIG only means the buffer filled up; those bytes were appended above, so the loop carries
    // on with the remaining input.
    if (failure == E2BIG) continue;
    if (failure == EILSEQ || failure == EINVAL) {
      if (invalid == Invalid::kFail || flushing) return std::nullopt;
      // With kSkip the offending byte is stepped over and conversion resumes one byte later.
      ++in;
      --inLeft;
      continue;
    }
    if (failure != 0) return std::nullopt;
    if (flushing) return out;
    // Once all input is consumed, one more pass with no input writes any closing shift sequence.
    if (inLeft == 0) flushing = true;
  }
}

std::optional<size_t> IconvConverter::convertInto(std::span<const uint8_t> input, std::span<uint8_t> output) {
  if (!valid()) return std::nullopt;
  iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
  size_t inLeft = input.size();
  char* o = reinterpret_cast<char*>(output.data());
  size_t outLeft = output.size();
  if (iconv(descriptor_, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
  // The flush writes into the same output, so its bytes are part of the returned count.
  if (iconv(descriptor_, nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
  return output.size() - outLeft;
}

}  // namespace corvane::platform

#pragma once

#include <iconv.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane::platform {

// Converts text between two character sets named as iconv names them
// ("UTF-8", "ISO-8859-1", "UTF-16LE"). Holds the conversion descriptor.
class IconvConverter {
 public:
  // What to do with input that does not convert.
  enum class Invalid { kFail, kSkip };

  IconvConverter(const std::string& from, const std::string& to);
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // False when iconv knows one of the two names not.
  bool valid() const { return descriptor_ != invalidDescriptor(); }
  // The converted bytes; nothing when the converter is not valid, or when
  // some input does not convert and `invalid` is kFail. With kSkip such
  // bytes are left out one at a time.
  std::optional<std::string> convert(std::span<const uint8_t> input, Invalid invalid = Invalid::kFail);
  std::optional<std::string> convert(std::string_view input, Invalid invalid = Invalid::kFail) {
    return convert(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(input.data()), input.size()), invalid);
  }

  // Converts all of `input` straight into `output`, for text that must not
  // pass through a buffer of its own (a password): the count of bytes
  // written, or nothing when the converter is not valid, some input does
  // not convert or `output` is too small.
  std::optional<size_t> convertInto(std::span<const uint8_t> input, std::span<uint8_t> output);

  // Whether iconv knows the character set.
  static bool knows(const std::string& name);

 private:
  static iconv_t invalidDescriptor() { return reinterpret_cast<iconv_t>(-1); }
  iconv_t descriptor_;
};

}  // namespace corvane::platform

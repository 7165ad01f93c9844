#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/PropertyListValue.h"

namespace corvane::platform {

// The failure name of everything that goes wrong reading or writing a
// property list (a NamedException with this name and a short reason).
inline constexpr char kPropertyListError[] = "PropertyListError";

// XML property lists: the settings store and the documents directory's small
// tables are kept in this form.
class PropertyList {
 public:
  // Parses an XML property list. Anything that is not a well-formed property
  // list (bad XML, unknown elements, numbers, dates or Base64 that do not
  // parse, nesting deeper than kMaxDepth) throws NamedException(kPropertyListError, ...).
  static PropertyListValue parse(std::span<const uint8_t> bytes);
  // The XML form of the value. Throws NamedException(kPropertyListError, ...)
  // for text XML cannot carry (invalid UTF-8, control characters) and dates
  // outside the years 1 to 9999.
  static std::vector<uint8_t> serialize(const PropertyListValue& value);

  // Reads and parses the file; an unreadable file throws like malformed content.
  static PropertyListValue readFile(const std::string& path);
  // Serialises the value and replaces the file atomically (see
  // writeFileAtomically). Returns false when the value cannot be written or
  // the write fails; the old file is then left as it was.
  static bool writeFile(const std::string& path, const PropertyListValue& value);

  static constexpr int kMaxDepth = 128;
};

}  // namespace corvane::platform

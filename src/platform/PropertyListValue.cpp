/*
 * Lookup and equality for property-list values; equality compares the stored variant, except that
 * two NaN reals count as equal.
 */
#include "platform/PropertyListValue.h"

#include <cmath>

namespace corvane::platform {

const PropertyListValue* PropertyListValue::find(const std::string& key) const {
  // A value that is not a dictionary returns null here, so dictionary() is never reached and
  // cannot throw.
  if (!isDictionary()) return nullptr;
  auto it = dictionary().find(key);
  return it == dictionary().end() ? nullptr : &it->second;
}

bool PropertyListValue::operator==(const PropertyListValue& other) const {
  if (type() != other.type()) return false;
  // Two NaN reals are the same stored value.
  if (isReal() && std::isnan(real()) && std::isnan(other.real())) return true;
  return value_ == other.value_;
}

}  // namespace corvane::platform

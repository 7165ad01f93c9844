#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/Date.h"

namespace corvane::platform {

// One value of a property list: a dictionary (text keys), an array, a string,
// an integer, a real, a boolean, data or a date. Dictionaries keep their keys
// sorted, so writing the same value twice gives the same bytes.
class PropertyListValue {
 public:
  using Dictionary = std::map<std::string, PropertyListValue>;
  using Array = std::vector<PropertyListValue>;
  using Data = std::vector<uint8_t>;

  enum class Type { kDictionary, kArray, kString, kInteger, kReal, kBoolean, kData, kDate };

  // An empty dictionary.
  PropertyListValue() = default;
  PropertyListValue(Dictionary value) : value_(std::move(value)) {}
  PropertyListValue(Array value) : value_(std::move(value)) {}
  PropertyListValue(std::string value) : value_(std::move(value)) {}
  PropertyListValue(const char* value) : value_(std::string(value)) {}
  PropertyListValue(int64_t value) : value_(value) {}
  PropertyListValue(int value) : value_(static_cast<int64_t>(value)) {}
  PropertyListValue(double value) : value_(value) {}
  PropertyListValue(bool value) : value_(value) {}
  PropertyListValue(Data value) : value_(std::move(value)) {}
  PropertyListValue(Date value) : value_(value) {}

  Type type() const { return static_cast<Type>(value_.index()); }
  bool isDictionary() const { return type() == Type::kDictionary; }
  bool isArray() const { return type() == Type::kArray; }
  bool isString() const { return type() == Type::kString; }
  bool isInteger() const { return type() == Type::kInteger; }
  bool isReal() const { return type() == Type::kReal; }
  bool isBoolean() const { return type() == Type::kBoolean; }
  bool isData() const { return type() == Type::kData; }
  bool isDate() const { return type() == Type::kDate; }

  // Typed access; each throws std::bad_variant_access when the type differs.
  const Dictionary& dictionary() const { return std::get<Dictionary>(value_); }
  Dictionary& dictionary() { return std::get<Dictionary>(value_); }
  const Array& array() const { return std::get<Array>(value_); }
  Array& array() { return std::get<Array>(value_); }
  const std::string& string() const { return std::get<std::string>(value_); }
  int64_t integer() const { return std::get<int64_t>(value_); }
  double real() const { return std::get<double>(value_); }
  bool boolean() const { return std::get<bool>(value_); }
  const Data& data() const { return std::get<Data>(value_); }
  Date date() const { return std::get<Date>(value_); }

  // The entry under `key` of a dictionary, or null when this is no dictionary
  // or has no such key.
  const PropertyListValue* find(const std::string& key) const;

  bool operator==(const PropertyListValue& other) const;

 private:
  // The order of the alternatives matches Type.
  std::variant<Dictionary, Array, std::string, int64_t, double, bool, Data, Date> value_;
};

}  // namespace corvane::platform

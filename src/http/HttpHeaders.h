#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// Header fields of a message in their order, looked up without regard to case.
class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  // Replaces every field of that name with one.
  void set(const std::string& name, const std::string& value);
  void add(const std::string& name, const std::string& value);
  void remove(std::string_view name);
  void clear() { fields_.clear(); }
  bool empty() const { return fields_.empty(); }

  // The value of the first field with that name.
  std::optional<std::string> get(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name).has_value(); }
  std::vector<std::string> getAll(std::string_view name) const;
  const std::vector<Field>& fields() const { return fields_; }

  static bool equalsIgnoringCase(std::string_view a, std::string_view b);
  static std::string lowercase(std::string_view text);

 private:
  std::vector<Field> fields_;
};

}  // namespace corvane

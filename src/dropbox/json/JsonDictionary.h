#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane {

class JsonNode;

// The members of a JSON object in the order their keys first appeared.
// Setting a key that is already present replaces its value in place, so a
// repeated key in a document keeps its last value.
class JsonDictionary {
 public:
  using Member = std::pair<std::string, JsonNode>;
  using const_iterator = std::vector<Member>::const_iterator;

  JsonDictionary();
  JsonDictionary(const JsonDictionary&);
  JsonDictionary(JsonDictionary&&) noexcept;
  JsonDictionary& operator=(const JsonDictionary&);
  JsonDictionary& operator=(JsonDictionary&&) noexcept;
  ~JsonDictionary();

  void set(std::string key, JsonNode value);
  // The value under key, or nullptr.
  const JsonNode* find(std::string_view key) const;
  JsonNode* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;

 private:
  friend class JsonNode;

  // Small dictionaries are searched in order; larger ones get an index so
  // that a document with many keys cannot make reading quadratic.
  static constexpr size_t kIndexThreshold = 16;

  std::vector<Member> members_;
  std::unordered_map<std::string, size_t> index_;  // key -> position in members_, once indexed
};

}  // namespace corvane

#include "dropbox/json/JsonDictionary.h"

#include "dropbox/json/JsonNode.h"

namespace corvane {

JsonDictionary::JsonDictionary() = default;
JsonDictionary::JsonDictionary(const JsonDictionary&) = default;
JsonDictionary::JsonDictionary(JsonDictionary&&) noexcept = default;
JsonDictionary& JsonDictionary::operator=(const JsonDictionary&) = default;
JsonDictionary& JsonDictionary::operator=(JsonDictionary&&) noexcept = default;
JsonDictionary::~JsonDictionary() = default;

void JsonDictionary::set(std::string key, JsonNode value) {
  const auto [position, inserted] = index_.try_emplace(key, members_.size());
  if (inserted) {
    members_.emplace_back(std::move(key), std::move(value));
  } else {
    members_[position->second].second = std::move(value);
  }
}

const JsonNode* JsonDictionary::find(std::string_view key) const {
  const auto position = index_.find(std::string(key));
  return position == index_.end() ? nullptr : &members_[position->second].second;
}

JsonNode* JsonDictionary::find(std::string_view key) {
  return const_cast<JsonNode*>(static_cast<const JsonDictionary&>(*this).find(key));
}

size_t JsonDictionary::size() const { return members_.size(); }
bool JsonDictionary::empty() const { return members_.empty(); }

JsonDictionary::const_iterator JsonDictionary::begin() const { return members_.begin(); }
JsonDictionary::const_iterator JsonDictionary::end() const { return members_.end(); }

}  // namespace corvane

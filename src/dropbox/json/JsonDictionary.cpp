/*
 * Keeps an object's members in a vector in insertion order and, once it holds more than 16, a
 * key-to-position map beside it; every update goes through find.
 */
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
  // A repeated key overwrites its value in place, keeping its first position and leaving the index
  // unchanged.
  if (JsonNode* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  members_.emplace_back(std::move(key), std::move(value));
  // Once built, the index gains each new key; it is built whole when the 17th member arrives.
  if (!index_.empty()) {
    index_.emplace(members_.back().first, members_.size() - 1);
  } else if (members_.size() > kIndexThreshold) {
    for (size_t i = 0; i < members_.size(); ++i) index_.emplace(members_[i].first, i);
  }
}

const JsonNode* JsonDictionary::find(std::string_view key) const {
  if (index_.empty()) {
    for (const Member& member : members_) {
      if (member.first == key) return &member.second;
    }
    return nullptr;
  }
  // The map is keyed by std::string, so each indexed lookup copies the key.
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

/*
 * Gives JSON trees value semantics without recursion: copying, equality and destruction each keep
 * an explicit work list of nodes instead of calling themselves for each child. Containers are
 * first made empty and then filled or drained level by level, so stack use stays flat however deep
 * the tree.
 */
#include "dropbox/json/JsonNode.h"

#include <utility>

namespace corvane {

// Scalars are copied whole; arrays and dictionaries become empty ones of the same kind, for the
// caller to fill.
JsonNode::Value JsonNode::shallowCopy(const Value& value) {
  if (std::holds_alternative<JsonArray>(value)) return JsonArray();
  if (std::holds_alternative<JsonDictionary>(value)) return JsonDictionary();
  return value;
}

JsonNode::JsonNode(const JsonNode& other) : value_(shallowCopy(other.value_)) {
  // Each pending pair is a source node and its copy, whose containers are
  // still empty; filling them queues their children in turn.
  std::vector<std::pair<const JsonNode*, JsonNode*>> pending{{&other, this}};
  while (!pending.empty()) {
    const auto [from, to] = pending.back();
    pending.pop_back();
    if (const JsonArray* source = from->array()) {
      JsonArray& target = *to->array();
      // The target is sized before any child's address is queued, and nothing resizes it again, so
      // the queued pointers stay valid.
      target.resize(source->size());
      for (size_t i = 0; i < source->size(); ++i) {
        target[i].value_ = shallowCopy((*source)[i].value_);
        pending.emplace_back(&(*source)[i], &target[i]);
      }
    } else if (const JsonDictionary* source = from->dictionary()) {
      JsonDictionary& target = *to->dictionary();
      // Copying the index keeps its positions right because members are copied in the same order.
      target.index_ = source->index_;
      target.members_.resize(source->members_.size());
      for (size_t i = 0; i < source->members_.size(); ++i) {
        target.members_[i].first = source->members_[i].first;
        target.members_[i].second.value_ = shallowCopy(source->members_[i].second.value_);
        pending.emplace_back(&source->members_[i].second, &target.members_[i].second);
      }
    }
  }
}

JsonNode& JsonNode::operator=(const JsonNode& other) {
  // Copies into a temporary first, then moves it in, so the old tree is taken apart iteratively by
  // the move assignment.
  if (this != &other) *this = JsonNode(other);
  return *this;
}

JsonNode& JsonNode::operator=(JsonNode&& other) noexcept {
  // Swapping hands the old tree to other, whose destructor takes it apart.
  if (this != &other) {
    JsonNode old(std::move(other));
    std::swap(value_, old.value_);
  }
  return *this;
}

bool JsonNode::hasChildren() const {
  if (const JsonArray* items = array()) return !items->empty();
  if (const JsonDictionary* members = dictionary()) return !members->empty();
  return false;
}

void JsonNode::releaseChildren(std::vector<JsonNode>& pending) {
  if (JsonArray* items = array()) {
    for (JsonNode& item : *items) pending.push_back(std::move(item));
    items->clear();
  } else if (JsonDictionary* members = dictionary()) {
    for (auto& member : members->members_) pending.push_back(std::move(member.second));
    members->members_.clear();
    members->index_.clear();
  }
}

JsonNode::~JsonNode() {
  // Leaves and empty containers return at once, which is also how each drained node from the loop
  // below ends.
  if (!hasChildren()) return;
  // Children are moved into a flat list before their parent goes, so no
  // destructor ever runs more than one level deep.
  std::vector<JsonNode> pending;
  releaseChildren(pending);
  while (!pending.empty()) {
    JsonNode node = std::move(pending.back());
    pending.pop_back();
    // node is drained here, so when it goes out of scope its own destructor finds no children.
    node.releaseChildren(pending);
  }
}

std::optional<bool> JsonNode::boolean() const {
  if (const bool* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

bool JsonNode::boolValue() const {
  if (const bool* value = std::get_if<bool>(&value_)) return *value;
  // Any non-zero number is true, 0.5 included.
  if (const DecimalNumber* value = number()) return !value->isZero();
  return false;
}

int64_t JsonNode::int64Value() const {
  if (const bool* value = std::get_if<bool>(&value_)) return *value ? 1 : 0;
  if (const DecimalNumber* value = number()) return value->int64Value();
  return 0;
}

bool JsonNode::scalarsEqual(const Value& a, const Value& b) {
  // Callers have already matched the variant index, so std::get on b cannot throw.
  if (const bool* left = std::get_if<bool>(&a)) return *left == std::get<bool>(b);
  if (const DecimalNumber* left = std::get_if<DecimalNumber>(&a)) return *left == std::get<DecimalNumber>(b);
  if (const std::string* left = std::get_if<std::string>(&a)) return *left == std::get<std::string>(b);
  return true;  // both null
}

bool operator==(const JsonNode& a, const JsonNode& b) {
  std::vector<std::pair<const JsonNode*, const JsonNode*>> pending{{&a, &b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Different kinds are never equal, and matching indexes let the branches below dereference y's
    // container directly.
    if (x->value_.index() != y->value_.index()) return false;
    if (const JsonArray* left = x->array()) {
      const JsonArray& right = *y->array();
      if (left->size() != right.size()) return false;
      for (size_t i = 0; i < left->size(); ++i) pending.emplace_back(&(*left)[i], &right[i]);
    } else if (const JsonDictionary* left = x->dictionary()) {
      const JsonDictionary& right = *y->dictionary();
      if (left->size() != right.size()) return false;
      // Equal sizes and unique keys mean that finding every left key in right proves the key sets
      // match, in any order.
      for (const auto& [key, value] : *left) {
        const JsonNode* other = right.find(key);
        if (!other) return false;
        pending.emplace_back(&value, other);
      }
    } else if (!JsonNode::scalarsEqual(x->value_, y->value_)) {
      return false;
    }
  }
  return true;
}

}  // namespace corvane

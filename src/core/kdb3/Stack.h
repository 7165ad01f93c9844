#pragma once

#include <vector>

namespace corvane {

// A small last-in-first-out list; the top is the last element.
template <typename T>
class Stack {
 public:
  Stack() { stack_.reserve(8); }
  void push(T object) { stack_.push_back(std::move(object)); }
  // The top object, removed; a default T (null) when empty.
  T pop() {
    if (stack_.empty()) return T{};
    T top = std::move(stack_.back());
    stack_.pop_back();
    return top;
  }
  T peek() const { return stack_.empty() ? T{} : stack_.back(); }
  bool isEmpty() const { return stack_.empty(); }
  void clear() { stack_.clear(); }
  int _length() const { return static_cast<int>(stack_.size()); }

 private:
  std::vector<T> stack_;
};

}  // namespace corvane

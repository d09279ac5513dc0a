#pragma once
// An immutable std::vector shared between copies: copying one copies a pointer, so a state that
// holds a long list is copied whole (by a compare-and-set update, a stream's delivery, a view
// model's assignment) without copying the list. Equality is the vector's, found at once when
// both share one list. It reads as a const std::vector<T> (and converts to one by reference);
// a new list is made by assigning a vector. Text form as the vector's: "[a, b]".

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/values.hpp"

namespace platform {

template <class T>
class SharedVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using const_reference = const T&;
  using reference = const T&;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;

  SharedVector() = default;
  // Takes the values (an empty vector shares nothing).
  SharedVector(std::vector<T> values)  // NOLINT(google-explicit-constructor): a state field set from a vector
      : values_(values.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(values))) {}
  SharedVector(std::initializer_list<T> values) : SharedVector(std::vector<T>(values)) {}

  const std::vector<T>& vector() const { return values_ ? *values_ : emptyVector(); }
  operator const std::vector<T>&() const { return vector(); }  // NOLINT(google-explicit-constructor)

  std::size_t size() const noexcept { return values_ ? values_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*values_)[i]; }
  const T& at(std::size_t i) const { return vector().at(i); }
  const T& front() const { return values_->front(); }
  const T& back() const { return values_->back(); }
  const_iterator begin() const noexcept { return vector().begin(); }
  const_iterator end() const noexcept { return vector().end(); }

  // Both hold the very same list (or are both empty): equal without looking at the values.
  bool sharesValuesWith(const SharedVector& other) const noexcept { return values_ == other.values_; }

  friend bool operator==(const SharedVector& a, const SharedVector& b) {
    return a.values_ == b.values_ || a.vector() == b.vector();
  }
  friend bool operator==(const SharedVector& a, const std::vector<T>& b) { return a.vector() == b; }

  std::string toText() const { return platform::toText(vector()); }

 private:
  static const std::vector<T>& emptyVector() {
    static const std::vector<T> none;
    return none;
  }

  std::shared_ptr<const std::vector<T>> values_;
};

}  // namespace platform

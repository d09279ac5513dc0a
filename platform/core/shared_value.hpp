#pragma once
// One immutable value held by pointer and shared with whatever else holds the same object (an
// element of a SharedVector, a state's field): copying it copies a pointer, so a record that
// shows a value a state holds needs no copy of it. It reads as a const T (*, ->) and compares by
// value, at once when both sides are the very same object. Its text and QML forms are the value's.

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/values.hpp"

namespace platform {

template <class T>
class SharedValue {
 public:
  using Element = std::shared_ptr<const T>;

  // A default T: one object, shared by every default value.
  SharedValue() : element_(defaultElement()) {}
  // Takes the value into an object of its own.
  SharedValue(T value)  // NOLINT(google-explicit-constructor): a record field set from a value
      : element_(std::make_shared<const T>(std::move(value))) {}
  // Shares `element` (not null).
  explicit SharedValue(Element element) : element_(std::move(element)) {}

  const T& operator*() const noexcept { return *element_; }
  const T* operator->() const noexcept { return element_.get(); }
  const Element& element() const noexcept { return element_; }
  // Never empty (read as a pointer, it is always set).
  explicit operator bool() const noexcept { return true; }

  // Both hold the very same object.
  bool sharesWith(const SharedValue& other) const noexcept { return element_ == other.element_; }
  // This holds the very object `value` is.
  bool holds(const T& value) const noexcept { return element_.get() == &value; }

  friend bool operator==(const SharedValue& a, const SharedValue& b) {
    return a.element_ == b.element_ || *a.element_ == *b.element_;
  }
  friend bool operator==(const SharedValue& a, const T& b) { return a.holds(b) || *a.element_ == b; }

 private:
  static const Element& defaultElement() {
    static const Element value = std::make_shared<const T>();
    return value;
  }

  Element element_;
};

namespace detail {
// Read through as a pointer that is never null: its text and QML forms are the value's.
template <class T>
struct IsSmartPtr<SharedValue<T>> : std::true_type {};
}  // namespace detail

}  // namespace platform

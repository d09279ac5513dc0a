#pragma once
// An immutable list shared between copies, each of its values held on its own: copying a list
// copies a pointer, so a state that holds a long list is copied whole (by a compare-and-set
// update, a stream's delivery, a view model's assignment) without copying the list; and a new
// list made from the one before (sharingUnchanged) holds the very same value objects wherever a
// value did not change, so comparing the two, or finding what changed, looks at pointers first
// and at the values only where the pointers differ.
//
// It reads as a const list of T (size, [], at, iteration over const T&); a list is made from a
// vector. replace(i, value) changes one value of this list alone: in place when no other list
// holds the same list (a row model's own records, one row replaced per update, cost one pointer),
// else on a copy of the pointers, so every copy keeps what it held. Equality is by value, found
// at once where both share a list or a value. Text form as the vector's: "[a, b]".

#include <boost/iterator/indirect_iterator.hpp>

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/values.hpp"

namespace platform {

template <class T>
class SharedVector {
 public:
  // One value, shared by every list that holds it.
  using Element = std::shared_ptr<const T>;
  using value_type = T;
  using size_type = std::size_t;
  using const_reference = const T&;
  using reference = const T&;
  using const_iterator = boost::indirect_iterator<typename std::vector<Element>::const_iterator, const T>;
  using iterator = const_iterator;

  SharedVector() = default;
  // Takes the values, each becoming its own element (an empty vector shares nothing).
  SharedVector(std::vector<T> values)  // NOLINT(google-explicit-constructor): a state field set from a vector
      : SharedVector(elementsOf(std::move(values))) {}
  SharedVector(std::initializer_list<T> values) : SharedVector(std::vector<T>(values)) {}
  // Elements as they are (none may be null), shared with whatever else holds them.
  explicit SharedVector(std::vector<Element> elements)
      : elements_(elements.empty() ? nullptr : std::make_shared<std::vector<Element>>(std::move(elements))) {}

  std::size_t size() const noexcept { return elements_ ? elements_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  const T& operator[](std::size_t i) const { return *(*elements_)[i]; }
  const T& at(std::size_t i) const { return *elements().at(i); }
  const T& front() const { return *elements_->front(); }
  const T& back() const { return *elements_->back(); }
  const_iterator begin() const noexcept { return const_iterator(elements().begin()); }
  const_iterator end() const noexcept { return const_iterator(elements().end()); }

  const std::vector<Element>& elements() const { return elements_ ? *elements_ : noElements(); }
  const Element& element(std::size_t i) const { return (*elements_)[i]; }
  // The values, copied.
  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

  // Value i (i < size()) becomes `element` (not null) in this list only; references into this
  // list (values, iterators, elements()) then are as after an assignment. Lists sharing this one
  // keep their values: it is copied first unless this is its only holder.
  void replace(std::size_t i, Element element) {
    if (elements_.use_count() == 1) {
      // The last other holder may have let go on another thread: its reads come before the
      // write (its release of the count, seen here, pairs with this fence).
      std::atomic_thread_fence(std::memory_order_acquire);
    } else {
      elements_ = std::make_shared<std::vector<Element>>(*elements_);
    }
    (*elements_)[i] = std::move(element);
  }

  // Both hold the very same list (or are both empty): equal without looking at the values.
  bool sharesValuesWith(const SharedVector& other) const noexcept { return elements_ == other.elements_; }
  // Value i of this list and value j of `other` are the very same object.
  bool sharesValueAt(std::size_t i, const SharedVector& other, std::size_t j) const noexcept {
    return element(i) == other.element(j);
  }

  friend bool operator==(const SharedVector& a, const SharedVector& b) {
    if (a.elements_ == b.elements_) return true;
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a.element(i) != b.element(i) && !(a[i] == b[i])) return false;
    }
    return true;
  }
  friend bool operator==(const SharedVector& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

  std::string toText() const { return platform::toText(elements()); }

 private:
  static std::vector<Element> elementsOf(std::vector<T> values) {
    std::vector<Element> elements;
    elements.reserve(values.size());
    for (auto& value : values) elements.push_back(std::make_shared<const T>(std::move(value)));
    return elements;
  }
  static const std::vector<Element>& noElements() {
    static const std::vector<Element> none;
    return none;
  }

  // Never handed out for writing: only replace() changes it, and only while it is this list's alone.
  std::shared_ptr<std::vector<Element>> elements_;
};

// `values` as a list that shares with `previous` every value equal to the previous list's value
// at the same place or under the same key (`key(value)`, unique within a list), so an unchanged
// value, moved or not, is the very same object as before. A new value gets its own element.
template <class T, class KeyFunction>
SharedVector<T> sharingUnchanged(const SharedVector<T>& previous, std::vector<T> values, KeyFunction key) {
  using Key = std::remove_cvref_t<std::invoke_result_t<KeyFunction, const T&>>;
  std::vector<typename SharedVector<T>::Element> elements;
  elements.reserve(values.size());
  // The previous list by key, made only once a value is not at its place.
  std::unordered_map<Key, std::size_t> previousByKey;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i < previous.size()) {
      if (previous[i] == values[i]) {
        elements.push_back(previous.element(i));
        continue;
      }
      if (key(previous[i]) == key(values[i])) {  // changed in its place
        elements.push_back(std::make_shared<const T>(std::move(values[i])));
        continue;
      }
    }
    if (previousByKey.empty() && !previous.empty()) {
      previousByKey.reserve(previous.size());
      for (std::size_t j = 0; j < previous.size(); ++j) previousByKey.emplace(key(previous[j]), j);
    }
    const auto found = previousByKey.find(key(values[i]));
    if (found != previousByKey.end() && previous[found->second] == values[i]) {
      elements.push_back(previous.element(found->second));
    } else {
      elements.push_back(std::make_shared<const T>(std::move(values[i])));
    }
  }
  return SharedVector<T>(std::move(elements));
}

// `list` with `value` added at its end; every value before it is shared.
template <class T>
SharedVector<T> appended(const SharedVector<T>& list, T value) {
  auto elements = list.elements();
  elements.push_back(std::make_shared<const T>(std::move(value)));
  return SharedVector<T>(std::move(elements));
}

// `list` without the values for which `drop(value)` holds; the others are shared, and `list`
// itself is handed back when nothing is dropped.
template <class T, class Pred>
SharedVector<T> erasedWhere(const SharedVector<T>& list, Pred drop) {
  std::vector<typename SharedVector<T>::Element> kept;
  kept.reserve(list.size());
  for (const auto& element : list.elements()) {
    if (!drop(*element)) kept.push_back(element);
  }
  if (kept.size() == list.size()) return list;
  return SharedVector<T>(std::move(kept));
}

// `list` with each value for which `replace(value)` gives a different one (a std::optional<T>)
// replaced by it; the others are shared, and `list` itself is handed back when nothing changes.
template <class T, class F>
SharedVector<T> replacedWhere(const SharedVector<T>& list, F replace) {
  std::vector<typename SharedVector<T>::Element> elements;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::optional<T> next = replace(list[i]);
    if (!next || *next == list[i]) continue;
    if (elements.empty()) elements = list.elements();
    elements[i] = std::make_shared<const T>(std::move(*next));
  }
  if (elements.empty()) return list;
  return SharedVector<T>(std::move(elements));
}

}  // namespace platform

#pragma once
// An immutable list read as one, kept in two parts: a long head shared between copies and
// between lists made from it, and a short tail. A list that differs from another only at its end
// (a growing last row, a row added after a long settled list) is made by keeping the head and
// giving a new tail, so making it, copying it and comparing it with the list before cost the
// tail, not the whole list.
//
// It reads as a const list of T (size, [], at, front, back, iteration over const T&, reversed
// too); a list is made from a vector (all head) or from a head and a tail. Equality is by value
// whatever the split, found at once for a shared head. Text form as a vector's: "[a, b]".

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/index_iterator.hpp"
#include "platform/core/shared_vector.hpp"
#include "platform/core/values.hpp"

namespace platform {

template <class T>
class HeadTailVector {
 public:
  using const_iterator = IndexIterator<HeadTailVector, T>;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using value_type = T;
  using size_type = std::size_t;
  using const_reference = const T&;
  using reference = const T&;

  HeadTailVector() = default;
  // The values, all head.
  HeadTailVector(std::vector<T> values)  // NOLINT(google-explicit-constructor): a state field set from a vector
      : head_(std::move(values)) {}
  HeadTailVector(std::initializer_list<T> values) : head_(std::vector<T>(values)) {}
  HeadTailVector(SharedVector<T> head, SharedVector<T> tail) : head_(std::move(head)), tail_(std::move(tail)) {}

  const SharedVector<T>& head() const noexcept { return head_; }
  const SharedVector<T>& tail() const noexcept { return tail_; }

  std::size_t size() const noexcept { return head_.size() + tail_.size(); }
  bool empty() const noexcept { return size() == 0; }
  const T& operator[](std::size_t i) const { return i < head_.size() ? head_[i] : tail_[i - head_.size()]; }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("HeadTailVector::at");
    return (*this)[i];
  }
  const T& front() const { return (*this)[0]; }
  const T& back() const { return (*this)[size() - 1]; }
  // The object at place i, shared with the head or tail that holds it.
  const typename SharedVector<T>::Element& element(std::size_t i) const {
    return i < head_.size() ? head_.element(i) : tail_.element(i - head_.size());
  }
  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, size()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  // The values, copied.
  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

  // This list's head and tail with `value` after it.
  HeadTailVector withAppended(T value) const {
    std::vector<T> tail(tail_.begin(), tail_.end());
    tail.push_back(std::move(value));
    return HeadTailVector(head_, SharedVector<T>(std::move(tail)));
  }

  friend bool operator==(const HeadTailVector& a, const HeadTailVector& b) {
    if (a.size() != b.size()) return false;
    if (a.head_.size() == b.head_.size()) return a.head_ == b.head_ && a.tail_ == b.tail_;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }
  friend bool operator==(const HeadTailVector& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

  std::string toText() const { return platform::toText(toVector()); }

 private:
  SharedVector<T> head_;
  SharedVector<T> tail_;
};

}  // namespace platform

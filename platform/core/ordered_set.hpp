#pragma once
// A set that keeps its members in insertion order, for sets whose order shows (a catalogue
// lists capabilities in its own order, not the enumeration's). Equality is a set's: the same
// members in any order. Adding a present member changes nothing. Text form "[a, b]".

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/values.hpp"

namespace platform {

template <class T, class Hash = std::hash<T>>
class OrderedSet {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> members) {
    for (const auto& member : members) insert(member);
  }
  template <class It>
  OrderedSet(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }

  std::size_t size() const noexcept { return members_.size(); }
  bool empty() const noexcept { return members_.empty(); }
  const_iterator begin() const noexcept { return members_.begin(); }
  const_iterator end() const noexcept { return members_.end(); }

  bool contains(const T& member) const { return index_.count(member) != 0; }

  // Appends `member` unless present; true when it was added.
  bool insert(T member) {
    if (index_.count(member) != 0) return false;
    index_.insert(member);
    members_.push_back(std::move(member));
    return true;
  }

  // Removes `member`; false when it was absent. Later members keep their order.
  bool erase(const T& member) {
    if (index_.erase(member) == 0) return false;
    for (auto it = members_.begin(); it != members_.end(); ++it) {
      if (*it == member) {
        members_.erase(it);
        break;
      }
    }
    return true;
  }

  bool operator==(const OrderedSet& other) const {
    if (size() != other.size()) return false;
    for (const auto& member : members_) {
      if (!other.contains(member)) return false;
    }
    return true;
  }

  // Independent of order, so equal sets hash alike.
  std::size_t hashCode() const {
    std::size_t sum = 0;
    for (const auto& member : members_) sum += Hash{}(member);
    return sum;
  }

  std::string toText() const {
    std::string out = "[";
    bool first = true;
    for (const auto& member : members_) {
      if (!first) out += ", ";
      first = false;
      appendText(out, member);
    }
    out += ']';
    return out;
  }

 private:
  std::vector<T> members_;
  std::unordered_set<T, Hash> index_;
};

}  // namespace platform

#pragma once
// A map that keeps its entries in insertion order, for maps whose order shows (written as
// JSON, iterated for display). Equality is a map's: the same keys with equal values, in any
// order. Replacing the value of a present key keeps its place.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace platform {

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
 public:
  using key_type = K;
  using mapped_type = V;
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& entry : entries) put(entry.first, entry.second);
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  bool contains(const K& key) const { return index_.count(key) != 0; }

  // The value of `key`, or null when absent.
  const V* find(const K& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  // Throws NoSuchElementError when absent.
  const V& at(const K& key) const {
    const V* value = find(key);
    if (value == nullptr) throw NoSuchElementError("Key is missing in the map.");
    return *value;
  }

  // Inserts at the end, or replaces the value of a present key in place.
  void put(K key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      entries_[it->second].second = std::move(value);
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
  }

  // Removes `key`; false when it was absent. Later entries keep their order.
  bool erase(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    std::size_t position = it->second;
    index_.erase(it);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    for (auto& [k, i] : index_) {
      if (i > position) --i;
    }
    return true;
  }

  void clear() noexcept {
    entries_.clear();
    index_.clear();
  }

  bool operator==(const OrderedMap& other) const {
    if (size() != other.size()) return false;
    for (const auto& [key, value] : entries_) {
      const V* theirs = other.find(key);
      if (theirs == nullptr || !(*theirs == value)) return false;
    }
    return true;
  }

  // "{key=value, other=value}" in insertion order.
  std::string toText() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : entries_) {
      if (!first) out += ", ";
      first = false;
      appendText(out, key);
      out += '=';
      appendText(out, value);
    }
    out += '}';
    return out;
  }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<K, std::size_t, Hash> index_;
};

}  // namespace platform

/*
 * Both functions walk a JSON value recursively, handling objects, arrays and scalars in turn. One
 * builds a sorted copy, the other compares two values without sorting either. Neither changes its
 * input, and recursion goes as deep as the value is nested.
 */
#include "platform/json/member_order.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/text/utf16.hpp"

namespace platform {

OrderedJson sortedByUtf16Keys(const OrderedJson& value) {
  if (value.is_array()) {
    OrderedJson out = OrderedJson::array();
    for (const auto& element : value) out.push_back(sortedByUtf16Keys(element));
    return out;
  }
  if (!value.is_object()) return value;
  // ordered_json looks keys up linearly: sort the members themselves, not their keys.
  std::vector<std::pair<const std::string*, const OrderedJson*>> members;
  members.reserve(value.size());
  // Only pointers into `value` are sorted, so no member is copied before its place is known;
  // `value` must stay unchanged until the loop below ends.
  for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(&it.key(), &it.value());
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return compareUtf16(*a.first, *b.first) < 0; });
  OrderedJson out = OrderedJson::object();
  for (const auto& [key, member] : members) out.emplace(*key, sortedByUtf16Keys(*member));
  return out;
}

bool equalIgnoringMemberOrder(const OrderedJson& a, const OrderedJson& b) {
  if (a.is_object() && b.is_object()) {
    // With equal sizes and unique keys, finding each key of `a` in `b` proves the key sets match.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !equalIgnoringMemberOrder(it.value(), *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!equalIgnoringMemberOrder(a[i], b[i])) return false;
    }
    return true;
  }
  // Catches mixed kinds, such as [] against {}.
  if (a.is_structured() || b.is_structured()) return false;
  return a == b;
}

}  // namespace platform

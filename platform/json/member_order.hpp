#pragma once
// Member order of JSON objects: a copy whose objects list their members in the system's text
// order, and equality that ignores the order members were written in.

#include "platform/json/json.hpp"

namespace platform {

// A copy of `value` in which every object, at every depth, lists its members sorted by their
// keys' UTF-16 code units (compareUtf16); arrays keep their order. A form that every party
// writes alike, whatever order it read the members in.
OrderedJson sortedByUtf16Keys(const OrderedJson& value);

// True when both hold the same JSON: objects with the same keys mapped to equal values, in any
// order, at every depth; arrays element by element; numbers and other scalars as nlohmann
// compares them.
bool equalIgnoringMemberOrder(const OrderedJson& a, const OrderedJson& b);

}  // namespace platform

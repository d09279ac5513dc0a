#pragma once
// takeChanged: stores a value over the one kept when they differ, and says whether they did. A
// view that keeps what it last showed updates each kept part with it and learns in the same
// step which parts changed, without rewriting the parts that did not.

namespace platform {

template <class T>
bool takeChanged(T& kept, const T& next) {
  if (kept == next) return false;
  kept = next;
  return true;
}

}  // namespace platform

#include "shared/model/pin_policy.hpp"

#include <set>

namespace vorla::model {

bool PinPolicy::isWellFormed(std::string_view pin) {
  // Six UTF-16 units that are all ASCII digits are exactly six bytes of ASCII digits.
  if (pin.size() != 6) return false;
  for (char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool PinPolicy::isAllowedNew(std::string_view pin) {
  if (!isWellFormed(pin)) return false;
  std::set<int> steps;
  for (std::size_t i = 0; i + 1 < pin.size(); ++i) steps.insert(pin[i + 1] - pin[i]);
  if (steps.size() != 1) return true;
  const int step = *steps.begin();
  return step != 0 && step != 1 && step != -1;
}

}  // namespace vorla::model

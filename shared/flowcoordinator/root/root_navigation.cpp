#include "shared/flowcoordinator/root/root_navigation.hpp"

namespace vorla::flowcoordinator {

std::string routeStepText(std::string_view enumeratorName) {
  // ASCII only on purpose: a locale-aware lowering would turn "I" into a dotless i in some
  // locales, and these names are keys, not prose.
  std::string text(enumeratorName);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace vorla::flowcoordinator

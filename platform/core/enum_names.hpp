#pragma once
// Names of described enumerations as logs and reports carry them.

#include <boost/describe/enum_to_string.hpp>

#include <string>

namespace platform {

// A described enumerator's name in ASCII lower case (FOREGROUND: "foreground"); `fallback`
// for a value that names no enumerator.
template <class E>
std::string lowerName(E value, const char* fallback = "unknown") {
  std::string name = boost::describe::enum_to_string(value, fallback);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace platform

#pragma once
// The worst table for the parser: a header of `columns` cells over one-cell rows ("|x") filling
// `size` bytes, each row padded by the parser to the header's width.

#include <cstddef>
#include <string>

namespace platform::testing_support {

inline std::string wideTable(std::size_t columns, std::size_t size) {
  std::string text = "|";
  for (std::size_t i = 0; i < columns; ++i) text += " a |";
  text += "\n|";
  for (std::size_t i = 0; i < columns; ++i) text += "---|";
  text += "\n";
  while (text.size() + 3 <= size) text += "|x\n";
  return text;
}

}  // namespace platform::testing_support

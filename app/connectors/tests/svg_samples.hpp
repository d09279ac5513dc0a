/*
 * Supplies the logo tests with inline SVG documents: a red square with an explicit size, a blue
 * 2:1 rectangle sized only by its viewBox, and one declaring zero size.
 */
#pragma once
// SVG documents the logo tests draw.
#include <string>

namespace vorla::app::testing {

inline std::string squareSvg() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#ff0000"/></svg>)";
}

inline std::string wideSvg() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"><rect width="200" height="100" fill="#0000ff"/></svg>)";
}

inline std::string zeroSizeSvg() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0"><rect width="10" height="10"/></svg>)";
}

}  // namespace vorla::app::testing

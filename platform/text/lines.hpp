#pragma once
// Cutting a text into lines the way documents count them: a break is CR LF, LF or a lone CR;
// the break characters belong to no line, and a text that ends with a break has an empty last
// line (so an empty text is one empty line).

#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::vector<std::string> splitLines(std::string_view text);

}  // namespace platform

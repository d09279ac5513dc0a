#pragma once

#include <string_view>

namespace vorla::model {

// False when the thinking text says nothing: once trimmed, stripped of Markdown marks
// ("*", "`", "#", ":", ".", "-", blank) at both ends, whitespace runs collapsed and lower-cased,
// it is blank or a placeholder word such as "thinking" or "analysis".
bool hasMeaningfulThinkingText(std::string_view text);

}  // namespace vorla::model

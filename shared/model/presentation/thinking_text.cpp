#include "shared/model/presentation/thinking_text.hpp"

#include <array>
#include <string>

#include "platform/text/case_and_normalization.hpp"
#include "platform/text/code_points.hpp"
#include "platform/text/whitespace.hpp"

namespace vorla::model {

namespace {

constexpr std::array<std::string_view, 8> kPlaceholderWords = {"action", "actions",  "analysis", "answer",
                                                               "final",  "response", "thought",  "thinking"};

bool isMarkChar(char c) {
  return c == '*' || c == '`' || c == '#' || c == ':' || c == '.' || c == '-' || c == ' ';
}

std::string collapseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& cp, std::size_t offset) {
    if (cp.isWellFormed && platform::isWhitespace(cp.value)) {
      if (!inRun) out += ' ';
      inRun = true;
    } else {
      out.append(text.substr(offset, cp.byteLength));
      inRun = false;
    }
  });
  return out;
}

}  // namespace

bool hasMeaningfulThinkingText(std::string_view text) {
  std::string trimmed = platform::trim(text);
  std::string_view core = trimmed;
  while (!core.empty() && isMarkChar(core.front())) core.remove_prefix(1);
  while (!core.empty() && isMarkChar(core.back())) core.remove_suffix(1);
  std::string normalized = platform::toLowerCase(collapseWhitespace(core));
  if (platform::isBlank(normalized)) return false;
  for (auto word : kPlaceholderWords) {
    if (normalized == word) return false;
  }
  return true;
}

}  // namespace vorla::model

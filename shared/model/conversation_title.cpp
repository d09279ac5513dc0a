#include <array>
#include <string>
#include <string_view>

#include "platform/text/whitespace.hpp"
#include "shared/model/chat_message.hpp"

namespace vorla::model {

namespace {

// The narrower whitespace of the Markdown prefix pattern.
bool isPatternSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the marker at the start of `text` that the prefix pattern accepts before its
// whitespace: one to six "#", ">", a bullet ("-", "*", "+", "•") or one to three digits
// followed by "." or ")". Zero when there is none.
std::size_t markerLength(std::string_view text) {
  if (text.empty()) return 0;
  if (text.front() == '#') {
    std::size_t hashes = 0;
    while (hashes < text.size() && text[hashes] == '#') ++hashes;
    return hashes <= 6 ? hashes : 0;
  }
  if (text.front() == '>' || text.front() == '-' || text.front() == '*' || text.front() == '+') return 1;
  constexpr std::string_view kBullet = "\u2022";
  if (text.starts_with(kBullet)) return kBullet.size();
  std::size_t digits = 0;
  while (digits < text.size() && isAsciiDigit(text[digits])) ++digits;
  if (digits >= 1 && digits <= 3 && digits < text.size() && (text[digits] == '.' || text[digits] == ')')) {
    return digits + 1;
  }
  return 0;
}

// The text after the prefix pattern's match, or absent when it does not match.
std::optional<std::string_view> afterPrefix(std::string_view text) {
  std::size_t marker = markerLength(text);
  if (marker == 0) return std::nullopt;
  std::size_t end = marker;
  while (end < text.size() && isPatternSpace(text[end])) ++end;
  if (end == marker) return std::nullopt;
  return text.substr(end);
}

constexpr std::array<std::string_view, 6> kWrappers = {"***", "**", "__", "*", "_", "`"};

bool startsOrEndsWithWhitespace(const std::string& text) {
  return !text.empty() && platform::trim(text).size() != text.size();
}

std::string unwrapOnce(const std::string& text) {
  for (auto wrapper : kWrappers) {
    if (text.size() > 2 * wrapper.size() && text.starts_with(wrapper) && text.ends_with(wrapper)) {
      std::string inner = text.substr(wrapper.size(), text.size() - 2 * wrapper.size());
      if (platform::isBlank(inner)) return text;
      if (!startsOrEndsWithWhitespace(inner) && inner.find(wrapper) == std::string::npos) return inner;
      return text;
    }
  }
  return text;
}

}  // namespace

std::string plainConversationTitle(std::string_view title) {
  const std::string trimmed = platform::trim(title);
  std::string current = trimmed;
  while (true) {
    const std::string previous = current;
    if (auto rest = afterPrefix(current)) current = platform::trim(*rest);
    current = unwrapOnce(current);
    if (current == previous) break;
  }
  return platform::isBlank(current) ? trimmed : current;
}

}  // namespace vorla::model

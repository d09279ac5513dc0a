/*
 * Shortens UTF-8 text without splitting a character, by bytes or by UTF-16 units, and makes titles
 * from the opening words of a message. Characters are told apart by their continuation bytes
 * (10xxxxxx); the text is not validated.
 */
#include "testing/runner/runner_titles.hpp"

#include <vector>

namespace vorla::localservices::runner_stand_in {
namespace {

// The UTF-16 units of one UTF-8 character by its first byte.
std::size_t unitsOfCharacter(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

}  // namespace

std::string cutUtf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // text[end] is the first byte left out. If it continues a character, the cut moves back to that
  // character's start: "aé" cut to 2 bytes gives "a".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string cutToUnits(const std::string& text, std::size_t limit) {
  std::size_t end = 0;
  std::size_t taken = 0;
  while (end < text.size()) {
    std::size_t next = end + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    const std::size_t units = unitsOfCharacter(static_cast<unsigned char>(text[end]));
    // Checked before the character is taken, so one of two units is never halved: at 79 of 80
    // units an emoji is left out.
    if (taken + units > limit) break;
    taken += units;
    end = next;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

std::optional<std::string> titleFrom(const std::string& text) {
  constexpr std::size_t kWords = 6;
  constexpr std::size_t kUnits = kTitleUnits;
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls are U+0080..U+009F: 0xC2 0x80..0x9F in UTF-8.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (byte <= 0x20 || byte == 0x7F || c1) {
      // Skips the control's second byte, which would otherwise start the next word.
      if (c1) ++i;
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    words.back() += text[i];
  }
  if (words.back().empty()) words.pop_back();
  std::string title;
  std::size_t units = 0;
  for (std::size_t w = 0; w < words.size() && w < kWords; ++w) {
    std::size_t wordUnits = 0;
    for (const char c : words[w]) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) wordUnits += unitsOfCharacter(byte);
    }
    // The joining space counts as a unit: after 75 units a word of 4 fits (80), one of 5 does not
    // (81).
    const std::size_t needed = units + (title.empty() ? 0 : 1) + wordUnits;
    if (needed > kUnits) {
      // A first word longer than a title is cut at a character.
      if (title.empty()) title = cutToUnits(words[w], kUnits);
      break;
    }
    if (!title.empty()) title += ' ';
    title += words[w];
    units = needed;
  }
  if (title.empty()) return std::nullopt;
  return title;
}

}  // namespace vorla::localservices::runner_stand_in

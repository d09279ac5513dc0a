#pragma once
// Conversation titles as the service makes them, and cutting texts at characters.

#include <cstddef>
#include <optional>
#include <string>

namespace vorla::localservices::runner_stand_in {

constexpr std::size_t kTitleUnits = 80;

// At most `limit` bytes of UTF-8, never ending inside a character.
std::string cutUtf8(const std::string& text, std::size_t limit);
// `text` cut at a character to at most `limit` UTF-16 units, without trailing blanks.
std::string cutToUnits(const std::string& text, std::size_t limit);
// A title as the service makes one from a message: its opening words (at most six), on one line,
// at most 80 UTF-16 units, no control character; none for a message without words.
std::optional<std::string> titleFrom(const std::string& text);

}  // namespace vorla::localservices::runner_stand_in

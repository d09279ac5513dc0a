#pragma once
// Note texts as plain text: the light Markdown the assistant writes is stripped line by line
// (quote, heading, list and task marks, links and images, code spans, emphasis), escaped marks
// keep their character without the backslash, and blank lines go.

#include <string>
#include <string_view>

namespace vorla::sharedviewmodel {

class NoteMarkdown {
 public:
  // Never fails and never takes long: every input gives a text, in time linear in its length
  // (each rewrite keeps its input when the engine gives up on it).
  static std::string plainText(std::string_view markdown);

  // Escaped characters hide as U+E000 plus their code until the rewrites are done.
  static constexpr char32_t kEscapeStart = 57344;
  static constexpr char32_t kEscapeCount = 128;
};

}  // namespace vorla::sharedviewmodel

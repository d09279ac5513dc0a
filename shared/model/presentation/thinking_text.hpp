#pragma once
// The short texts shown for a reply's thinking: whether it says anything, a one-sentence
// preview, a block title and the label of a finished thought. Lengths count UTF-16 units.

#include <boost/describe.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorla::model {

// How a model's output stream marks its thinking; each model variant names one.
enum class ThinkingStreamFormat { NONE, NATIVE, GEMMA_CHANNEL, THINK_TAGS };
BOOST_DESCRIBE_ENUM(ThinkingStreamFormat, NONE, NATIVE, GEMMA_CHANNEL, THINK_TAGS)

// False when the thinking text says nothing: once trimmed, stripped of Markdown marks
// ("*", "`", "#", ":", ".", "-", blank) at both ends, whitespace runs collapsed and lower-cased,
// it is blank or a placeholder word such as "thinking" or "analysis".
bool hasMeaningfulThinkingText(std::string_view text);

// A blank block is shown only while it streams; otherwise only when it says something.
bool shouldRenderThinkingBlock(std::string_view text, bool isStreaming);

// The last finished sentence that says something, without Markdown marks or a trailing colon;
// at most 180 units and "…". Absent when no finished sentence qualifies.
std::optional<std::string> thinkingPreview(std::string_view text);

// The first "# " heading, else the first bold span, else the first non-empty line; at most 60
// units and "…". Absent for a blank text.
std::optional<std::string> thinkingTitle(std::string_view text);

// "Thoughts" without a duration, else "Thought for a moment", "Thought for 1 second" or
// "Thought for N seconds", the duration rounded to whole seconds with halves going up.
std::string thoughtForLabel(std::optional<std::int64_t> durationMs);

}  // namespace vorla::model

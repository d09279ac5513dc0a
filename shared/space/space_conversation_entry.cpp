/*
 * Derives changed copies of a list entry, leaving the original untouched, and lets the shown name
 * follow the generated title until the user names the conversation.
 */
#include "shared/space/space_conversation_entry.hpp"

#include <chrono>

#include "platform/text/whitespace.hpp"
#include "platform/time/iso8601.hpp"

namespace vorla::space {

std::string isoTextOf(std::int64_t epochMillis) {
  return platform::formatInstant(platform::Instant{std::chrono::milliseconds{epochMillis}});
}

SpaceConversationEntry SpaceConversationEntry::withRename(const std::string& name) const {
  SpaceConversationEntry next = *this;
  const bool blank = platform::isBlank(name);
  next.row.name = blank ? title.value_or("") : name;
  next.renamed = !blank;
  return next;
}

SpaceConversationEntry SpaceConversationEntry::withTitleSaved(const std::string& newTitle) const {
  SpaceConversationEntry next = *this;
  next.title = newTitle;
  // With renamed unset, the name follows only if it is blank or equals the old title, read from
  // this entry because next already holds the new one: title "A" with name "B" keeps "B".
  const bool followsTitle =
      renamed == false || (!renamed && (platform::isBlank(row.name) || (title && row.name == *title)));
  if (followsTitle) next.row.name = newTitle;
  return next;
}

SpaceConversationEntry SpaceConversationEntry::withLabels(const RevisedLabels& read) const {
  SpaceConversationEntry next = withRename(read.labels.title);
  next.row.pinnedAt = read.labels.pinnedAtMs ? std::optional(isoTextOf(*read.labels.pinnedAtMs)) : std::nullopt;
  next.labelsRevision = read.revision;
  return next;
}

}  // namespace vorla::space

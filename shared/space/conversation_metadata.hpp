#pragma once
// A conversation's own labels in one space: its title, when it was pinned, its linked notes.
// The record's codec and rules belong to the labels store.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorla::space {

// Prints "ConversationMetadata(REDACTED)": titles are the user's own words. A conversation
// without a labels record has ConversationMetadata{.conversationId = id} (version 2, no title,
// no pin, no notes).
struct ConversationMetadata {
  using IsSecret = void;

  std::int32_t version = 2;
  std::string conversationId;
  std::string title;  // empty: none
  std::optional<std::int64_t> pinnedAtMs;
  std::vector<std::string> noteIds;

  bool operator==(const ConversationMetadata&) const = default;
};

}  // namespace vorla::space

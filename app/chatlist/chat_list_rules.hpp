#pragma once
// The rules of the chat list's small views, without a window: the row menu's entries, the
// empty history's texts, the search terms to emphasise, and what a chat row shows (title line,
// agent chip, family chip, activity badge). The QML views only draw what these give.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/search.hpp"
#include "shared/model/chat_message.hpp"
#include "shared/sharedviewmodel/settings/cloud_sync_shared_view_model.hpp"

namespace vorla::app {

struct ChatRowMenuEntry {
  enum class Action { rename, togglePinned, regenerateTitle, divider, remove };
  Action action = Action::divider;
  std::string text;  // empty for the divider
  bool enabled = true;
  bool destructive = false;

  bool operator==(const ChatRowMenuEntry&) const = default;
};

struct ChatRowMenuItems {
  // Rename, pin or unpin (by `isPinned`), regenerate (disabled while a title is being
  // generated), a divider, delete.
  static std::vector<ChatRowMenuEntry> entries(const model::ChatListItem& chat, bool isGeneratingTitle);
};

struct ChatListEmptyHistory {
  struct Content {
    std::string title;
    std::string description;
    bool showsOpenSettings = false;  // the "Open Settings" button

    bool operator==(const Content&) const = default;
  };
  static constexpr const char* OPEN_SETTINGS = "Open Settings";
  static Content content(bool isSyncing, const sharedviewmodel::CloudSyncUiState& cloudSync);
};

// Every occurrence of every word of `query` in `text` (words split at Unicode white space,
// empty ones dropped), ignoring case and diacritics; each word is sought again from the end of
// its last match, and a word that folds to nothing marks nothing. Ranges are in UTF-16 units of
// `text`, word by word in query order; ranges of different words may overlap.
std::vector<platform::Utf16Range> highlightSearchTerms(std::string_view text, std::string_view query);

// `text` as Qt's styled text: every character escaped (so markup in a title shows literally)
// and each emphasised range wrapped in <b><font color="…">, overlaps merged.
std::string highlightedStyledText(std::string_view text, std::string_view query, std::string_view matchColor);

struct ChatRowContent {
  enum class Title { pendingDot, untitled, name };
  enum class Badge { none, spinner, needsYou, unread };

  Title title = Title::name;
  Badge badge = Badge::none;
  std::string badgeLabel;  // spoken; empty without a badge or for the idle spinner
  bool showsAgentChip = false;
  std::string agentChipText;    // the name when short enough, else "Agent"
  std::string agentChipSpoken;  // "From " and the name, or "From an agent"
  bool showsFamilyChip = false;
  // What the chips and the badge say to a screen reader, in the row's order, ", " between:
  // the agent chip's words, "Family", the badge's label; empty when the row shows none of them.
  std::string spokenMarks;

  static ChatRowContent of(const model::ChatListItem& chat, bool isGeneratingTitle,
                           const std::optional<std::string>& agentName);
};

// The search results' notice when nothing matched: "Nothing in your chats mentions “…”."
std::string noMatchesDescription(std::string_view query);

}  // namespace vorla::app

/*
 * Works out what the chat list's small views say and show from the values passed in, and keeps no
 * state between calls. Each function returns finished texts, flags or markup, so a view needs no
 * decision of its own. Highlighting takes two steps: highlightSearchTerms finds the matching
 * ranges, and highlightedStyledText turns them into escaped markup. Both count positions in UTF-16
 * units although the text itself is UTF-8, so the two counts must stay in step.
 */
#include "app/chatlist/chat_list_rules.hpp"

#include "platform/text/code_points.hpp"
#include "platform/text/utf16.hpp"
#include "shared/sharedviewmodel/agents/agent_icons.hpp"

namespace vorla::app {

namespace {
// The family chip's word, on screen and to a screen reader alike.
const std::string FAMILY_CHIP_TEXT = "Family";
}  // namespace

std::vector<ChatRowMenuEntry> ChatRowMenuItems::entries(const model::ChatListItem& chat, bool isGeneratingTitle) {
  using A = ChatRowMenuEntry::Action;
  // Every chat gets the same five entries in the same order; only the pin wording and the
  // regenerate entry's enabled flag vary.
  return {
      {A::rename, "Rename Chat\u2026", true, false},
      {A::togglePinned, chat.isPinned() ? "Unpin Chat" : "Pin Chat", true, false},
      {A::regenerateTitle, "Regenerate Title", !isGeneratingTitle, false},
      {A::divider, "", true, false},
      {A::remove, "Delete Chat\u2026", true, true},
  };
}

ChatListEmptyHistory::Content ChatListEmptyHistory::content(bool isSyncing,
                                                            const sharedviewmodel::CloudSyncUiState& cloudSync) {
  // Title and description fall back separately. With attention required, no issueTitle and a sync
  // running, the title is "Syncing your history", the description is the issue summary or the
  // general summary, and the settings button shows.
  const bool attention = cloudSync.requiresAttention;
  const bool mayBeIncomplete = isSyncing || cloudSync.historyMayBeIncomplete();
  Content content;
  if (attention && cloudSync.issueTitle) {
    content.title = *cloudSync.issueTitle;
  } else {
    content.title = mayBeIncomplete ? "Syncing your history" : "No conversations yet";
  }
  if (attention) {
    content.description = cloudSync.issueSummary.value_or(cloudSync.summary);
  } else {
    content.description = mayBeIncomplete ? "Your conversations will appear here as they arrive."
                                          : "Start a new chat and it will appear here.";
  }
  content.showsOpenSettings = attention;
  return content;
}

std::vector<platform::Utf16Range> highlightSearchTerms(std::string_view text, std::string_view query) {
  std::vector<platform::Utf16Range> ranges;
  const std::size_t length = platform::utf16Length(text);
  for (const auto& word : platform::splitAtUnicodeWhiteSpace(query)) {
    std::size_t from = 0;
    // Searching on from the end of a match keeps one word's ranges apart: "an" in "banana" gives 1
    // to 3 and 3 to 5, while "aa" in "aaa" gives only 0 to 2.
    while (from < length) {
      auto found = platform::findIgnoringCaseAndDiacritics(text, word, from);
      if (!found) break;
      ranges.push_back(*found);
      from = found->end;
    }
  }
  return ranges;
}

namespace {

void appendEscaped(std::string& out, std::string_view character) {
  if (character == "&") {
    out += "&amp;";
  } else if (character == "<") {
    out += "&lt;";
  } else if (character == ">") {
    out += "&gt;";
  } else if (character == "\"") {
    out += "&quot;";
  } else if (character == "\n") {
    out += "<br>";
  } else {
    out += character;
  }
}

}  // namespace

std::string highlightedStyledText(std::string_view text, std::string_view query, std::string_view matchColor) {
  // One flag per UTF-16 unit merges overlapping ranges, so tags never nest. For "banana" and the
  // query "ban nan", ranges 0 to 3 and 2 to 5 become a single run over "banan".
  std::vector<bool> marked(platform::utf16Length(text), false);
  for (const auto& range : highlightSearchTerms(text, query)) {
    for (std::size_t i = range.start; i < range.end; ++i) marked[i] = true;
  }
  std::string out;
  std::size_t unit = 0;
  bool open = false;
  const std::string start = "<b><font color=\"" + std::string(matchColor) + "\">";
  platform::forEachCodePoint(text, [&](const platform::DecodedCodePoint& decoded, std::size_t offset) {
    // Tags are written only where the flag changes, and a code point follows the flag of its first
    // unit. Advancing by utf16Units() keeps the index aligned after characters that take two
    // units.
    const bool mark = marked[unit];
    if (mark != open) {
      out += mark ? start : "</font></b>";
      open = mark;
    }
    if (decoded.isWellFormed) {
      appendEscaped(out, text.substr(offset, decoded.byteLength));
    } else {
      platform::appendUtf8(out, platform::kReplacementCharacter);
    }
    unit += decoded.utf16Units();
  });
  // A run that reaches the end of the text meets no later change of flag, so it is closed here.
  if (open) out += "</font></b>";
  return out;
}

ChatRowContent ChatRowContent::of(const model::ChatListItem& chat, bool isGeneratingTitle,
                                  const std::optional<std::string>& agentName) {
  ChatRowContent row;
  // A pending title wins over an untitled one; when neither applies, the default Title::name
  // stands.
  if (chat.isTitlePending(isGeneratingTitle)) {
    row.title = Title::pendingDot;
  } else if (chat.isUntitled()) {
    row.title = Title::untitled;
  }
  switch (chat.activity) {
    case model::ThreadActivity::REPLYING:
      row.badge = Badge::spinner;
      row.badgeLabel = "Replying";
      break;
    case model::ThreadActivity::NEEDS_YOU:
      row.badge = Badge::needsYou;
      row.badgeLabel = "Waiting on you";
      break;
    case model::ThreadActivity::UNREAD:
      row.badge = Badge::unread;
      row.badgeLabel = "New";
      break;
    case model::ThreadActivity::IDLE:
      // An idle chat spins only while a title it already has is being generated again. The label
      // stays empty, so this spinner adds nothing to spokenMarks.
      if (isGeneratingTitle && !chat.isUntitled()) row.badge = Badge::spinner;
      break;
  }
  row.showsAgentChip = chat.isAgentConversation();
  if (row.showsAgentChip) {
    row.agentChipText = sharedviewmodel::AgentChip::label(agentName).value_or("Agent");
    row.agentChipSpoken = agentName ? "From " + *agentName : "From an agent";
  }
  row.showsFamilyChip = chat.isShared;
  // The array order is the spoken order, and null or empty marks leave no stray comma. An unread,
  // shared chat from an agent named Scout reads "From Scout, Family, New".
  const std::string* marks[] = {&row.agentChipSpoken, row.showsFamilyChip ? &FAMILY_CHIP_TEXT : nullptr,
                                &row.badgeLabel};
  for (const std::string* mark : marks) {
    if (mark == nullptr || mark->empty()) continue;
    if (!row.spokenMarks.empty()) row.spokenMarks += ", ";
    row.spokenMarks += *mark;
  }
  return row;
}

std::string noMatchesDescription(std::string_view query) {
  return "Nothing in your chats mentions \u201C" + std::string(query) + "\u201D.";
}

}  // namespace vorla::app

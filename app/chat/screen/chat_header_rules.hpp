#pragma once
// The rules of the chat screen's header bar, without a window: what the title block shows and
// how wide it may grow, whether the conversation options are offered, and the toolbar menu
// button's spoken label and attention dot. The QML views only draw what these give.

#include <string>

#include "shared/sharedviewmodel/chat/chat_ui_state.hpp"

namespace vorla::app {

// The title block at the leading end of the header bar: the title in bold (or the pulsing dot
// while a title is generated) and the audience badge.
struct MacChatHeader {
  std::string title;
  bool isFamily = false;
  bool isTitlePending = false;
  bool isTitlePlaceholder = false;

  bool operator==(const MacChatHeader&) const = default;

  // The room the rest of the header keeps and the widest the block grows, in points (not scaled).
  static constexpr double kReservedWidth = 172;
  static constexpr double kWidestWidth = 800;
  static constexpr double kTitlePoints = 17;
  static constexpr double kBadgePoints = 11;

  // min(chatWidth − 172, 800), and 0 where that is negative.
  static double maxWidth(double chatWidth);
  static double titlePointSize(double scale) { return kTitlePoints * scale; }
  static double badgePointSize(double scale) { return kBadgePoints * scale; }
  // "Family" or "Private": the badge's word and the spoken value.
  static const char* audienceText(bool isFamily) { return isFamily ? "Family" : "Private"; }
};

// What the header bar shows of a chat state.
struct ChatHeaderContent {
  // No title block while the audience of a new chat can still be chosen.
  bool showsTitle = false;
  MacChatHeader header;
  // The conversation options button: the title may be edited or the conversation has a name.
  bool showsOptions = false;

  bool operator==(const ChatHeaderContent&) const = default;

  static ChatHeaderContent of(const sharedviewmodel::ChatUiState& state);
};

// The toolbar button that opens the drawer: its label (also spoken) and attention dot.
struct ChatMenuButtonContent {
  std::string label;
  bool showsDot = false;
  std::string dotColor;  // a named colour, empty without the dot

  bool operator==(const ChatMenuButtonContent&) const = default;

  // `requiresAttention`: the sync settings need the user; `threadsNeedAttention`: another chat
  // has something new. The settings come first.
  static ChatMenuButtonContent of(bool requiresAttention, bool threadsNeedAttention);
};

}  // namespace vorla::app

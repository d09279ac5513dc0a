/*
 * Works out where keyboard focus lands among the feed's stickies and picks the words spoken or
 * shown around them. The focus functions search lists of note ids and answer nullopt for no move,
 * so a caller can leave its focus alone. The word functions map flags or a count to text, and the
 * archive's count goes through plural forms.
 */
#include "app/home/feed_focus.hpp"

#include <algorithm>

#include "platform/qt/localized_plural.hpp"

namespace vorla::app {

std::optional<std::string> focusAcrossGrids(const FeedGrids& grids, const std::optional<std::string>& focused,
                                            StickyGridExit exit, int columns) {
  if (!focused) return std::nullopt;
  std::vector<const std::vector<std::string>*> shown;
  for (const auto& grid : grids) {
    // These point into grids and last for this call. Dropping empty grids here is why front, back
    // and size() - 1 below need no check.
    if (!grid.empty()) shown.push_back(&grid);
  }
  const auto holder = std::find_if(shown.begin(), shown.end(), [&](const std::vector<std::string>* grid) {
    return std::find(grid->begin(), grid->end(), *focused) != grid->end();
  });
  if (holder == shown.end()) return std::nullopt;
  const auto at = static_cast<std::size_t>(holder - shown.begin());
  // A negative column would wrap to a huge index when cast to size_t.
  const int column = std::max(0, exit.column);
  switch (exit.edge) {
    case StickyGridExit::Edge::DOWN:
    case StickyGridExit::Edge::FORWARD: {
      if (at + 1 >= shown.size()) return std::nullopt;
      const std::vector<std::string>& next = *shown[at + 1];
      if (exit.edge == StickyGridExit::Edge::FORWARD) return next.front();
      return next[std::min(static_cast<std::size_t>(column), next.size() - 1)];
    }
    case StickyGridExit::Edge::UP:
    case StickyGridExit::Edge::BACK: {
      if (at == 0) return std::nullopt;
      const std::vector<std::string>& previous = *shown[at - 1];
      if (exit.edge == StickyGridExit::Edge::BACK) return previous.back();
      const std::size_t k = static_cast<std::size_t>(std::max(1, columns));
      const std::size_t n = previous.size();
      // Index of the last row's first note: 5 notes in 2 columns give 2 * (4 / 2) = 4. Column 1
      // then asks for index 5 and is held to 4, the last note.
      const std::size_t lastRow = k * ((n - 1) / k);
      return previous[std::min(n - 1, lastRow + static_cast<std::size_t>(column))];
    }
  }
  return std::nullopt;
}

std::optional<std::string> stickyToRefocus(const std::vector<std::string>& notes,
                                           const std::optional<std::string>& zoomNoteId, bool fullKeyboardAccess) {
  if (!fullKeyboardAccess || !zoomNoteId) return std::nullopt;
  // A note that is no longer listed has no sticky to take the focus.
  if (std::find(notes.begin(), notes.end(), *zoomNoteId) == notes.end()) return std::nullopt;
  return zoomNoteId;
}

FeedMenuButton feedMenuButton(bool familyNeedsAttention, bool chatHasNews) {
  if (familyNeedsAttention) return {"Open chats and menu, Vodora & Devozovu needs attention", true, "errorColor"};
  if (chatHasNews) return {"Open chats and menu, a chat has something new", true, "accent"};
  return {"Open chats and menu", false, "accent"};
}

std::string archiveSpokenName(long long count) {
  platform::PluralForms forms;
  forms.one = QStringLiteral("Archive, %lld note");
  forms.other = QStringLiteral("Archive, %lld notes");
  return platform::localizedPlural("Archive, %lld note", count, forms).toStdString();
}

std::string stickyHint(bool isSuggested) {
  return isSuggested ? "Opens the suggestion to track it or not" : "Opens the note";
}

std::string pinTitle(bool isPinned) { return isPinned ? "Unpin" : "Pin to the top"; }

}  // namespace vorla::app

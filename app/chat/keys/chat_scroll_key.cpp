/*
 * Turns a key press into a scroll of the message list in three steps: the focused item gives a
 * policy, the policy and modifiers decide whether the press is a scroll key, and that key becomes
 * a target offset. The first two steps depend on their arguments alone. The last reads the
 * geometry stored in the scroll state and scrolls only through that state's methods.
 */
#include "chat_scroll_key.hpp"

#include <algorithm>

#include "chat_message_list_scroll_state.hpp"

namespace vorla::app {

using platform::FocusKind;
namespace keyflags = platform::keyflags;

FirstResponderKeyPolicy firstResponderKeyPolicy(const platform::KeyFocus& focus) {
  switch (focus.kind) {
    case FocusKind::None:
      return FirstResponderKeyPolicy::allKeys;
    case FocusKind::Composer:
      if (focus.isComposing) return FirstResponderKeyPolicy::none;
      return focus.holdsLineBreak ? FirstResponderKeyPolicy::pageKeys : FirstResponderKeyPolicy::pageKeysAndOptionArrows;
    case FocusKind::EditableText:
    case FocusKind::List:
      return FirstResponderKeyPolicy::none;
    case FocusKind::Other:
      break;
  }
  return FirstResponderKeyPolicy::allKeys;
}

std::optional<ChatScrollKey> scrollKeyFor(int key, std::uint32_t flags, FirstResponderKeyPolicy policy) {
  if (policy == FirstResponderKeyPolicy::none) return std::nullopt;
  const std::uint32_t mods = flags & keyflags::modifierMask;
  switch (key) {
    case Qt::Key_PageUp:
      if (mods == 0) return ChatScrollKey::pageUp;
      break;
    case Qt::Key_PageDown:
      if (mods == 0) return ChatScrollKey::pageDown;
      break;
    case Qt::Key_Home:
      if (mods == 0 && policy == FirstResponderKeyPolicy::allKeys) return ChatScrollKey::top;
      break;
    case Qt::Key_End:
      if (mods == 0 && policy == FirstResponderKeyPolicy::allKeys) return ChatScrollKey::bottom;
      break;
    case Qt::Key_Up:
      if (mods == keyflags::option && policy != FirstResponderKeyPolicy::pageKeys) return ChatScrollKey::pageUp;
      break;
    case Qt::Key_Down:
      if (mods == keyflags::option && policy != FirstResponderKeyPolicy::pageKeys) return ChatScrollKey::pageDown;
      break;
    default:
      break;
  }
  return std::nullopt;
}

bool handleScrollKey(ChatScrollKey key, ChatMessageListScrollState& state, bool hasMessages,
                     const std::shared_ptr<ChatMessageScrollActions>& actions) {
  const auto geometry = state.geometry();
  if (!geometry || !hasMessages) return false;
  const double topInset = geometry->topInset;
  const double maxOffset = geometry->contentHeight + geometry->bottomInset - geometry->containerHeight;
  // Offsets run from -topInset to maxOffset. Past this check the range exceeds 1 point, so the
  // target of Home always stays below the bottom threshold tested first further down.
  if (maxOffset <= 1 - topInset) return true;
  // A page keeps 44 points of the old view visible, but never shrinks below 44: a visible height
  // of 600 moves 556, one of 70 moves 44.
  const double page = std::max(44.0, geometry->visibleHeight - 44);
  double target = 0;
  switch (key) {
    case ChatScrollKey::pageUp:
      target = geometry->offsetY - page;
      break;
    case ChatScrollKey::pageDown:
      target = geometry->offsetY + page;
      break;
    case ChatScrollKey::top:
      target = -topInset;
      break;
    case ChatScrollKey::bottom:
      target = maxOffset;
      break;
  }
  // Targets beyond or within 1 point of an end go to that end, so no raw offset leaves the range:
  // with maxOffset 1300, paging down 556 from 800 gives 1356 and jumps to the newest end.
  if (target >= maxOffset - 1) {
    state.jumpToLatest(actions);
  } else if (target <= 1 - topInset) {
    state.performKeyScroll(ScrollToTopEdge{}, actions);
  } else {
    state.performKeyScroll(ScrollToOffsetInstantly{target}, actions);
  }
  return true;
}

}  // namespace vorla::app

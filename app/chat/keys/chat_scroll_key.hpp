#pragma once
// Keyboard scrolling of the message list: the four key kinds, which keys the focused item
// leaves to the list, and the list's key handler over its scroll state.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/scroll_geometry.hpp"

namespace vorla::app {

enum class ChatScrollKey { pageUp = 0, pageDown = 1, top = 2, bottom = 3 };

// Which keys the list may take from the focused item: all of them; Page Up, Page Down and the
// Option-arrows; Page Up and Page Down only; none.
enum class FirstResponderKeyPolicy { allKeys, pageKeysAndOptionArrows, pageKeys, none };

// In order: nothing focused → all keys; the composer → none while an input method composes,
// else never Home and End (they move its caret within the line), nor the Option-arrows once its
// text holds a line break; any other editable text → none; a list → none; anything else → all
// keys.
FirstResponderKeyPolicy firstResponderKeyPolicy(const platform::KeyFocus& focus);

// The key of a press under `policy`: Page Up and Page Down, and under `allKeys` Home and End,
// without Shift, Control, Option or Command (Numeric Pad and the like pass); Option-Up and
// Option-Down with exactly Option, unless the policy is `pageKeys` or `none`.
std::optional<ChatScrollKey> scrollKeyFor(int key, std::uint32_t flags, FirstResponderKeyPolicy policy);

// The scroll actions a key asks of the list.
struct ScrollToLatestEdge {
  bool operator==(const ScrollToLatestEdge&) const = default;
};
struct ScrollToTopEdge {
  bool operator==(const ScrollToTopEdge&) const = default;
};
struct ScrollToOffsetInstantly {
  double y = 0;
  bool operator==(const ScrollToOffsetInstantly&) const = default;
};
using ChatScrollAction = std::variant<ScrollToLatestEdge, ScrollToTopEdge, ScrollToOffsetInstantly>;

class ChatMessageListScrollState;
class ChatMessageScrollActions;

// The list's key handler: false (the key goes on) without geometry or messages; true once the
// key is used, even when there is nothing to scroll.
// End and paging past the end jump to the newest end (jumpToLatest); Home and paging scroll
// through performKeyScroll; both with `actions`.
bool handleScrollKey(ChatScrollKey key, ChatMessageListScrollState& state, bool hasMessages,
                     const std::shared_ptr<ChatMessageScrollActions>& actions);

}  // namespace vorla::app

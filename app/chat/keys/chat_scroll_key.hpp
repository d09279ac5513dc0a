#pragma once
// Keyboard scrolling of the message list: the four key kinds, which keys the focused item
// leaves to the list, and the list's key handler over its scroll state.

#include <optional>
#include <variant>

#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/scroll_geometry.hpp"

namespace vorla::app {

enum class ChatScrollKey { pageUp = 0, pageDown = 1, top = 2, bottom = 3 };

// Which keys the list may take from the focused item.
enum class FirstResponderKeyPolicy { allKeys, keysButNotOptionArrows, none };

// In order: nothing focused → all keys; the composer → none while an input method composes,
// no Option-arrows once its text holds a line break, else all; any other editable text → none;
// a list → none; anything else → all keys.
FirstResponderKeyPolicy firstResponderKeyPolicy(const platform::KeyFocus& focus);

// The key of a press under `policy`: Page Up, Page Down, Home and End without Shift, Control,
// Option or Command (Numeric Pad and the like pass); Option-Up and Option-Down with exactly
// Option, under `allKeys` only.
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

// What the key handler uses of the list's scroll state.
class ChatMessageListScrollState {
 public:
  virtual ~ChatMessageListScrollState() = default;
  // The latest geometry the list reported, if any.
  virtual std::optional<platform::ScrollGeometry> geometry() const = 0;
  // An eased scroll to the newest end (`action` is the latest-edge scroll).
  virtual void jumpToLatest(const ChatScrollAction& action) = 0;
  // A scroll the user asked for with a key.
  virtual void performKeyScroll(const ChatScrollAction& action) = 0;
};

// The list's key handler: false (the key goes on) without geometry or messages; true once the
// key is used, even when there is nothing to scroll.
bool handleScrollKey(ChatScrollKey key, ChatMessageListScrollState& state, bool hasMessages);

}  // namespace vorla::app

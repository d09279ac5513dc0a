#pragma once
// The sidebar's key rules: what the search field's keys do with a key press, and which items the
// Tab loop links (the sidebar's list, its search field, the chat's composer).

#include <Qt>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/qt/quick/key_hub.hpp"
#include "platform/qt/quick/key_loop.hpp"

namespace vorla::app {

// What the search field's keys make of a press in their window.
enum class SearchKeyAction { pass, down, enter, escape };

// In this order: not active, any of Shift, Control, Option and Command (Caps Lock, Function and
// the keypad's flag do not count), the focus not in editable text, then Down, Return or the
// keypad's Enter, and Escape; every other key passes.
SearchKeyAction searchKeyAction(bool isActive, std::uint32_t flags, platform::FocusKind focus, int key);

// Tab and Back Tab, whatever modifiers they carry.
bool repairsKeyLoop(int key);

// The desktop has no full keyboard access setting here: it counts as off.
bool isFullKeyboardAccessEnabled();

// One tagged item of the window, in tagging order, as the loop sees it.
struct KeyLoopCandidate {
  platform::KeyLoop::Role role = platform::KeyLoop::None;
  bool isShown = false;  // effectively visible with a non-empty size
};

// Indexes into the candidates: the first shown search field and list, the last shown composer.
struct KeyLoopLinks {
  std::size_t list = 0;
  std::size_t search = 0;
  std::size_t composer = 0;
};
// None when any of the three is missing.
std::optional<KeyLoopLinks> keyLoopLinks(const std::vector<KeyLoopCandidate>& candidates);

}  // namespace vorla::app

#pragma once
// The sidebar's key rules: what the search field's keys do with a key press.

#include <Qt>

#include <cstdint>

#include "platform/qt/quick/key_hub.hpp"

namespace vorla::app {

// What the search field's keys make of a press in their window.
enum class SearchKeyAction { pass, down, enter, escape };

// `isActive`: the field is being edited; `isListOverResults`: the list holds the keyboard over the
// search's results. In this order: any of Shift, Control, Option and Command (Caps Lock, Function
// and the keypad's flag do not count); the focus in the list: Escape over the results leaves the
// search (as the field's Escape does, before the window's Escape closes what shows beside the
// list); otherwise not active, the focus not in editable text, then Down, Return or the keypad's
// Enter, and Escape; every other key passes.
SearchKeyAction searchKeyAction(bool isActive, bool isListOverResults, std::uint32_t flags, platform::FocusKind focus,
                                int key);

}  // namespace vorla::app

#pragma once
// The one table between the key codes the application stores (the desktop platform's virtual
// key codes: 0 is A, 49 Space, 53 Escape, 122 F1) and the X key symbols of the same keys, with
// the characters each key types when no modifier is held (the function keys F1 to F20 read
// U+F704 to U+F717, the arrows and the page keys their private-use characters).

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct KeyCodeEntry {
  std::uint16_t keyCode = 0;
  std::uint32_t keysym = 0;
  // UTF-8; empty when the key types nothing.
  const char* character = "";
};

// The entry of a stored key code, when the table has it.
std::optional<KeyCodeEntry> keyCodeEntry(std::uint16_t keyCode);
// The entry of an X key symbol; an upper-case letter's symbol finds its key (Shift+A is A).
std::optional<KeyCodeEntry> keyCodeEntryForKeysym(std::uint32_t keysym);

}  // namespace platform

// vorla-press-keys KEYSYM...: on the display of $DISPLAY, presses the given X key symbols (hex,
// e.g. 0xffeb 0xffe9 0x20) in order through XTest and releases them in reverse, as a person
// holding modifiers presses a key. Exits 0 once the server has handled the presses, 2 on a bad
// argument, 1 when the display cannot be reached or a symbol has no key. For whole-application
// tests that press the global hot key.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/hotkey/testing/private_xvfb.hpp"

int main(int argc, char** argv) {
  std::vector<std::uint32_t> keysyms;
  for (int i = 1; i < argc; ++i) {
    const std::string text = argv[i];
    std::size_t used = 0;
    unsigned long value = 0;
    try {
      value = std::stoul(text, &used, 16);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size() || text.rfind("0x", 0) != 0 || value > 0x1fffffff) {
      std::fprintf(stderr, "vorla-press-keys: \"%s\" is not a key symbol in hex (0x...)\n", argv[i]);
      return 2;
    }
    keysyms.push_back(static_cast<std::uint32_t>(value));
  }
  if (keysyms.empty()) {
    std::fprintf(stderr, "usage: vorla-press-keys KEYSYM... (hex X key symbols, modifiers first)\n");
    return 2;
  }
  const char* display = std::getenv("DISPLAY");
  try {
    platform::testing::XKeyboardClient keyboard(display ? display : "");
    for (auto keysym : keysyms) keyboard.press(keysym);
    for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it) keyboard.release(*it);
    keyboard.sync();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vorla-press-keys: %s\n", e.what());
    return 1;
  }
  return 0;
}

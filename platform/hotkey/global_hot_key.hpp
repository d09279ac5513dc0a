#pragma once
// One system-wide key combination at a time. On an X11 desktop it is a passive grab of the key
// on the root window (also with Num Lock and Caps Lock on), so the combination reaches this
// process whichever window is in front; where there is no X display (a Wayland session) no
// combination can be grabbed and every grab fails. The presses arrive when the owner lets the
// connection dispatch (its file descriptor is readable).
//
// The key-down count is the number of key presses the server has seen on any keyboard since
// the connection opened, whichever client they went to (XInput2 raw presses); a press that
// another client's grab took is counted too.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The modifiers of a grab, as the keyboard names them.
enum HotKeyModifier : std::uint32_t {
  kHotKeyShift = 1U << 0,
  kHotKeyControl = 1U << 1,
  kHotKeyAlt = 1U << 2,
  kHotKeySuper = 1U << 3,
};

// Grab statuses besides 0 (grabbed) and the X protocol's error codes (10, BadAccess, when
// another client holds the combination).
inline constexpr int kHotKeyUnavailable = -1;  // no X display to grab on
inline constexpr int kHotKeyUnknownKey = -2;   // the key code has no key on this keyboard

class GlobalHotKeys {
 public:
  virtual ~GlobalHotKeys() = default;

  // Grabs the key of `keyCode` (a stored key code, see key_codes.hpp) with exactly
  // `modifiers`, replacing the previous grab. 0 when the combination is now this process's;
  // otherwise the failure's status, and nothing is grabbed.
  virtual int grab(std::uint16_t keyCode, std::uint32_t modifiers) = 0;
  // Releases the grab, if any.
  virtual void ungrab() = 0;
  // Runs for every press of the grabbed combination (not for the keyboard's repeats).
  virtual void setOnPress(std::function<void()> onPress) = 0;
  // The server's count of key presses so far (wrapping); it includes every press the server
  // handled before this call.
  virtual std::uint32_t keyDownCount() = 0;
  // The stored key code of a key of this keyboard (an X key code), read without modifiers.
  virtual std::optional<std::uint16_t> keyCodeOfScanCode(std::uint32_t scanCode) = 0;

  // The display's alert sound.
  virtual void bell() = 0;

  // The connection to watch: -1 when there is none. When it is readable, `dispatch`.
  virtual int fileDescriptor() const = 0;
  // Handles the events that arrived, running the press action for each hot-key press.
  virtual void dispatch() = 0;
};

// Grabs nothing: every grab is kHotKeyUnavailable and the count stays 0.
class UnavailableHotKeys final : public GlobalHotKeys {
 public:
  int grab(std::uint16_t, std::uint32_t) override { return kHotKeyUnavailable; }
  void ungrab() override {}
  void setOnPress(std::function<void()>) override {}
  std::uint32_t keyDownCount() override { return 0; }
  std::optional<std::uint16_t> keyCodeOfScanCode(std::uint32_t) override { return std::nullopt; }
  void bell() override {}
  int fileDescriptor() const override { return -1; }
  void dispatch() override {}
};

// The grab on the X display `display` (null: $DISPLAY); nullptr when it cannot be reached.
std::unique_ptr<GlobalHotKeys> openX11HotKeys(const char* display = nullptr);

// The desktop's hot keys: X11 when the session has an X display and is not a Wayland session
// (WAYLAND_DISPLAY or XDG_SESSION_TYPE=wayland, where XWayland's grabs reach only XWayland's
// windows), else UnavailableHotKeys.
std::unique_ptr<GlobalHotKeys> openDesktopHotKeys();

}  // namespace platform

#include "platform/hotkey/global_hot_key.hpp"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/hotkey/key_codes.hpp"

namespace platform {
namespace {

constexpr std::uint32_t kNumLockKeysym = 0xff7f;

class X11HotKeys final : public GlobalHotKeys {
 public:
  X11HotKeys(xcb_connection_t* connection, xcb_window_t root)
      : connection_(connection), root_(root), symbols_(xcb_key_symbols_alloc(connection)) {
    selectRawPresses();
    xcb_flush(connection_);
  }

  ~X11HotKeys() override {
    ungrab();
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
  }

  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  int grab(std::uint16_t keyCode, std::uint32_t modifiers) override {
    ungrab();
    const auto entry = keyCodeEntry(keyCode);
    if (!entry) return kHotKeyUnknownKey;
    const auto keycode = keycodeOf(entry->keysym);
    if (!keycode) return kHotKeyUnknownKey;
    const std::uint16_t mask = xModifiers(modifiers);
    const auto variants = lockVariants(mask);
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint16_t variant : variants) {
      cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, variant, *keycode, XCB_GRAB_MODE_ASYNC,
                                             XCB_GRAB_MODE_ASYNC));
    }
    int status = 0;
    for (const auto& cookie : cookies) {
      if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
        if (status == 0) status = error->error_code;
        std::free(error);
      }
    }
    if (status != 0) {
      // Only this client's grabs are released: another client's hold on the same keys stays.
      for (std::uint16_t variant : variants) xcb_ungrab_key(connection_, *keycode, root_, variant);
      xcb_flush(connection_);
      return status;
    }
    grabbed_ = Grab{*keycode, variants};
    lastReleaseTime_.reset();
    return 0;
  }

  void ungrab() override {
    if (!grabbed_) return;
    for (std::uint16_t variant : grabbed_->masks) xcb_ungrab_key(connection_, grabbed_->keycode, root_, variant);
    xcb_flush(connection_);
    grabbed_.reset();
  }

  void setOnPress(std::function<void()> onPress) override { onPress_ = std::move(onPress); }

  std::uint32_t keyDownCount() override {
    // The reply of a round trip comes after every event the server sent before it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    drain();
    return presses_;
  }

  std::optional<std::uint16_t> keyCodeOfScanCode(std::uint32_t scanCode) override {
    if (scanCode == 0 || scanCode > 255) return std::nullopt;
    const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(symbols_, static_cast<xcb_keycode_t>(scanCode), 0);
    if (keysym == XCB_NO_SYMBOL) return std::nullopt;
    const auto entry = keyCodeEntryForKeysym(keysym);
    if (!entry) return std::nullopt;
    return entry->keyCode;
  }

  void bell() override {
    xcb_bell(connection_, 0);
    xcb_flush(connection_);
  }

  int fileDescriptor() const override { return xcb_get_file_descriptor(connection_); }

  void dispatch() override {
    drain();
    while (pendingPresses_ > 0) {
      --pendingPresses_;
      if (onPress_) onPress_();
    }
  }

 private:
  struct Grab {
    xcb_keycode_t keycode = 0;
    std::vector<std::uint16_t> masks;
  };

  void selectRawPresses() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_input_id);
    if (extension == nullptr || extension->present == 0) return;
    auto* version = xcb_input_xi_query_version_reply(connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr);
    const bool usable = version != nullptr && (version->major_version > 2 ||
                                                (version->major_version == 2 && version->minor_version >= 1));
    std::free(version);
    if (!usable) return;
    inputOpcode_ = extension->major_opcode;
    struct {
      xcb_input_event_mask_t head;
      std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS};
    xcb_input_xi_select_events(connection_, root_, 1, &selection.head);
  }

  std::optional<xcb_keycode_t> keycodeOf(std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr) return std::nullopt;
    const xcb_keycode_t first = codes[0];
    std::free(codes);
    if (first == XCB_NO_SYMBOL) return std::nullopt;
    return first;
  }

  static std::uint16_t xModifiers(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & kHotKeyShift) mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & kHotKeyControl) mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & kHotKeyAlt) mask |= XCB_MOD_MASK_1;
    if (modifiers & kHotKeySuper) mask |= XCB_MOD_MASK_4;
    return mask;
  }

  // The combination as typed with Caps Lock and Num Lock in each state.
  std::vector<std::uint16_t> lockVariants(std::uint16_t mask) {
    const std::uint16_t numLock = numLockMask();
    std::vector<std::uint16_t> variants{mask, static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK)};
    if (numLock != 0 && (mask & numLock) == 0) {
      variants.push_back(static_cast<std::uint16_t>(mask | numLock));
      variants.push_back(static_cast<std::uint16_t>(mask | numLock | XCB_MOD_MASK_LOCK));
    }
    return variants;
  }

  // The modifier that the keyboard's Num Lock key sets (Mod2 on common keymaps).
  std::uint16_t numLockMask() {
    const auto numLock = keycodeOf(kNumLockKeysym);
    if (!numLock) return 0;
    auto* reply = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (reply == nullptr) return 0;
    std::uint16_t mask = 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
      for (int i = 0; i < perModifier; ++i) {
        if (codes[modifier * perModifier + i] == *numLock) {
          mask = static_cast<std::uint16_t>(1U << modifier);
          break;
        }
      }
    }
    std::free(reply);
    return mask;
  }

  void drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      handle(event);
      std::free(event);
    }
  }

  void handle(xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
        // The keyboard's repeat comes as a release and a press at the same moment, with no other
        // key pressed between them.
        const bool repeat = lastReleaseTime_ && *lastReleaseTime_ == press->time;
        lastReleaseTime_.reset();
        if (grabbed_ && press->detail == grabbed_->keycode && !repeat) ++pendingPresses_;
        break;
      }
      case XCB_KEY_RELEASE: {
        const auto* release = reinterpret_cast<xcb_key_release_event_t*>(event);
        if (grabbed_ && release->detail == grabbed_->keycode) lastReleaseTime_ = release->time;
        break;
      }
      case XCB_MAPPING_NOTIFY:
        xcb_refresh_keyboard_mapping(symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
        break;
      case XCB_GE_GENERIC: {
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if (inputOpcode_ && generic->extension == *inputOpcode_ && generic->event_type == XCB_INPUT_RAW_KEY_PRESS) {
          ++presses_;
          // Another key pressed since the release: the next press of the hot key is a new one.
          const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
          if (!grabbed_ || raw->detail != grabbed_->keycode) lastReleaseTime_.reset();
        }
        break;
      }
      default:
        break;
    }
  }

  xcb_connection_t* connection_;
  xcb_window_t root_;
  xcb_key_symbols_t* symbols_;
  std::optional<std::uint8_t> inputOpcode_;
  std::optional<Grab> grabbed_;
  std::optional<xcb_timestamp_t> lastReleaseTime_;
  std::function<void()> onPress_;
  std::uint32_t presses_ = 0;
  int pendingPresses_ = 0;
};

bool isWaylandSession() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return (wayland != nullptr && *wayland != '\0') || (session != nullptr && std::strcmp(session, "wayland") == 0);
}

}  // namespace

std::unique_ptr<GlobalHotKeys> openX11HotKeys(const char* display) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(display, &screenNumber);
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    return nullptr;
  }
  return std::make_unique<X11HotKeys>(connection, screens.data->root);
}

std::unique_ptr<GlobalHotKeys> openDesktopHotKeys() {
  const char* display = std::getenv("DISPLAY");
  if (!isWaylandSession() && display != nullptr && *display != '\0') {
    if (auto hotKeys = openX11HotKeys(display)) return hotKeys;
  }
  return std::make_unique<UnavailableHotKeys>();
}

}  // namespace platform

#pragma once
// For tests: a private X server (Xvfb on a display number of its own choosing, ended with the
// object) and a second X client that presses keys through XTest and can hold key grabs of its
// own. Needs the xcb, xcb-keysyms and xcb-xtest libraries.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform::testing {

class PrivateXvfb {
 public:
  // Starts `program` (the Xvfb executable) and waits until it names its display.
  explicit PrivateXvfb(const char* program) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execl(program, program, "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
  }

  ~PrivateXvfb() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Another client of the display: presses keys by their X key symbols, and grabs keys.
class XKeyboardClient {
 public:
  explicit XKeyboardClient(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_) != 0) throw std::runtime_error("cannot reach " + display);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
  }
  ~XKeyboardClient() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(connection_);
  }
  XKeyboardClient(const XKeyboardClient&) = delete;
  XKeyboardClient& operator=(const XKeyboardClient&) = delete;

  void press(std::uint32_t keysym) { fake(XCB_KEY_PRESS, keysym); }
  void release(std::uint32_t keysym) { fake(XCB_KEY_RELEASE, keysym); }
  // Presses the modifiers (X key symbols) in order, clicks `keysym`, releases them in reverse.
  void type(std::initializer_list<std::uint32_t> modifiers, std::uint32_t keysym) {
    for (auto modifier : modifiers) press(modifier);
    press(keysym);
    release(keysym);
    for (auto it = std::rbegin(modifiers); it != std::rend(modifiers); ++it) release(*it);
    sync();
  }
  // Holds `keysym` with the X modifier mask `mask` as this client's passive grab.
  bool grab(std::uint32_t keysym, std::uint16_t mask) {
    auto cookie = xcb_grab_key_checked(connection_, 0, root_, mask, keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                       XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(connection_, cookie);
    std::free(error);
    return error == nullptr;
  }
  // Returns once the server has handled every request sent so far.
  void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

 private:
  xcb_keycode_t keycode(std::uint32_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
    if (codes == nullptr) throw std::runtime_error("no key for symbol");
    const xcb_keycode_t first = codes[0];
    std::free(codes);
    return first;
  }
  void fake(std::uint8_t type, std::uint32_t keysym) {
    xcb_test_fake_input(connection_, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  xcb_key_symbols_t* symbols_ = nullptr;
};

}  // namespace platform::testing

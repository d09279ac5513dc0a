#pragma once
// The three controls beside the application: open Vorla, a new chat, a new family chat. Each
// runs an intent; the chat intents answer with one of the application's links. On this desktop
// they are the application's desktop entry and its actions: the open control is the entry
// itself, each chat control one "[Desktop Action ...]" whose command opens its link.

#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/bundle_info.hpp"

namespace vorla::ext {

// What an intent's run asks for: nothing besides bringing the application forward, or that
// link opened.
struct IntentResult {
  std::optional<std::string> opensURL;
  bool operator==(const IntentResult&) const = default;
};

// The bundle's "VorlaURLScheme" when it is a text (an empty text too), else "vorla".
std::string controlURLSchemeOf(const platform::BundleInfo& bundle);
// The scheme of this process's bundle, read once on first use (safe from several threads).
const std::string& controlURLScheme();
// scheme + "://" + host.
std::string controlURLOf(const std::string& scheme, const std::string& host);
// The link of `host` ("new-chat", "new-family-chat") with this process's scheme, made once each.
const std::string& controlURL(const std::string& host);

struct OpenVorlaIntent {
  static constexpr const char* title = "Open Vorla";
  static constexpr bool opensAppWhenRun = true;  // foreground, immediately
  static IntentResult perform() { return {}; }
};
struct NewChatIntent {
  static constexpr const char* title = "New Chat";
  static constexpr const char* host = "new-chat";
  static constexpr bool opensAppWhenRun = true;
  static IntentResult perform() { return {controlURL(host)}; }
};
struct NewFamilyChatIntent {
  static constexpr const char* title = "New Family Chat";
  static constexpr const char* host = "new-family-chat";
  static constexpr bool opensAppWhenRun = true;
  static IntentResult perform() { return {controlURL(host)}; }
};

// One control: its kind, the button's label and image, its name and description, and the host
// of the link its intent opens (none for the open control).
struct ControlDescription {
  std::string kind;
  std::string label;
  std::string image;
  std::string displayName;
  std::string description;
  std::string intentTitle;
  std::optional<std::string> host;
};

struct OpenVorlaControl {
  static ControlDescription description();
};
struct NewChatControl {
  static ControlDescription description();
};
struct NewFamilyChatControl {
  static ControlDescription description();
};

struct VorlaControlsBundle {
  // OpenVorlaControl, NewChatControl, NewFamilyChatControl, in this order.
  static std::vector<ControlDescription> body();
};

// `entry` (a desktop entry's text) with "Actions=" naming the chat controls' hosts in its
// "[Desktop Entry]" group and one "[Desktop Action <host>]" group per chat control: its label
// as Name, its image as Icon, and Exec running `program` with the control's link. Earlier
// actions are replaced; other keys and groups are kept. Throws std::invalid_argument when the
// entry has no "[Desktop Entry]" group.
std::string withControlActions(const std::string& entry, const std::string& program, const std::string& scheme);

// One argument of a desktop entry's Exec, quoted and escaped as the entry format asks.
std::string desktopExecArgument(const std::string& argument);

}  // namespace vorla::ext

/*
 * Describes the chat controls and writes them into a desktop entry as actions. Each control is a
 * description, and those that carry a host also have a link made of the URL scheme and that host.
 * withControlActions() takes the controls in the order body() lists them, drops the entry's
 * earlier actions and appends one group for each control with a host. The scheme comes from the
 * main bundle and is read once per process, while withControlActions() takes it as a parameter.
 */
#include "extensions/quickcontrols/quick_controls.hpp"

#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace vorla::ext {

std::string controlURLSchemeOf(const platform::BundleInfo& bundle) {
  return bundle.text("VorlaURLScheme").value_or("vorla");
}

const std::string& controlURLScheme() {
  static const std::string scheme = controlURLSchemeOf(*platform::mainBundle());
  return scheme;
}

std::string controlURLOf(const std::string& scheme, const std::string& host) { return scheme + "://" + host; }

// Returns references to strings that live as long as the process. Only the two hosts below have a
// link; another one throws.
const std::string& controlURL(const std::string& host) {
  static const std::string newChat = controlURLOf(controlURLScheme(), NewChatIntent::host);
  static const std::string newFamilyChat = controlURLOf(controlURLScheme(), NewFamilyChatIntent::host);
  if (host == NewChatIntent::host) return newChat;
  if (host == NewFamilyChatIntent::host) return newFamilyChat;
  throw std::invalid_argument("no control opens " + host);
}

ControlDescription OpenVorlaControl::description() {
  // No host, so withControlActions() leaves this control out.
  return {"ai.vorlaapp.vorla.VorlaControls.open", "Vorla", "vorla", "Vorla", "Open Vorla.", OpenVorlaIntent::title,
          std::nullopt};
}
ControlDescription NewChatControl::description() {
  return {"ai.vorlaapp.vorla.VorlaControls.newChat", "New chat", "quib", "New chat", "Open a new chat.",
          NewChatIntent::title, std::string(NewChatIntent::host)};
}
ControlDescription NewFamilyChatControl::description() {
  return {"ai.vorlaapp.vorla.VorlaControls.newFamilyChat", "New family chat", "quibs", "New family chat",
          "Open a new family chat.", NewFamilyChatIntent::title, std::string(NewFamilyChatIntent::host)};
}

std::vector<ControlDescription> VorlaControlsBundle::body() {
  return {OpenVorlaControl::description(), NewChatControl::description(), NewFamilyChatControl::description()};
}

// The argument 50%$x becomes "50%%\\$x", quotes included: reading the file turns the two
// backslashes into one, and the quoting rule then turns that one and the dollar sign into a plain
// dollar sign.
std::string desktopExecArgument(const std::string& argument) {
  // Inside double quotes: \ " ` $ take a backslash; the file's own escaping then doubles every
  // backslash; a literal % is %%.
  std::string quoted = "\"";
  for (const char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        quoted += "\\\\";
        quoted += c;
        break;
      case '\\':
        quoted += "\\\\\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

// Existing action groups are dropped whole, including ones that did not come from here, so a
// repeated run replaces the actions and does not add to them.
std::string withControlActions(const std::string& entry, const std::string& program, const std::string& scheme) {
  std::vector<std::string> lines;
  std::istringstream in(entry);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  std::vector<ControlDescription> actions;
  for (auto& control : VorlaControlsBundle::body()) {
    if (control.host) actions.push_back(control);
  }
  std::string actionsLine = "Actions=";
  // Each id is followed by a semicolon, the last one too, and has to equal the name in its group
  // header below.
  for (const auto& action : actions) actionsLine += *action.host + ";";

  std::vector<std::string> out;
  std::string group;
  bool sawEntry = false;
  bool placed = false;
  for (const auto& line : lines) {
    const bool header = !line.empty() && line.front() == '[';
    if (header) {
      // Runs before group is updated, while it still names the group that this header ends.
      if (group == "[Desktop Entry]" && !placed) {
        // At the end of the group's keys, before the blank lines that part it from the next.
        auto at = out.end();
        while (at != out.begin() && (at - 1)->empty()) --at;
        out.insert(at, actionsLine);
        placed = true;
      }
      group = line;
      if (group == "[Desktop Entry]") sawEntry = true;
    }
    if (group.rfind("[Desktop Action ", 0) == 0) continue;  // replaced below
    // Seven is the length of "Actions". "Actions =" is dropped as well, while "Actions[de]=" stays
    // because the next character is a bracket.
    if (group == "[Desktop Entry]" && line.rfind("Actions", 0) == 0 &&
        line.find_first_not_of(' ', 7) != std::string::npos && line[line.find_first_not_of(' ', 7)] == '=') {
      continue;
    }
    out.push_back(line);
  }
  if (!sawEntry) throw std::invalid_argument("the desktop entry has no [Desktop Entry] group");
  // Reached when [Desktop Entry] is the last group, so no later header triggered the insertion.
  if (!placed) out.push_back(actionsLine);
  while (!out.empty() && out.back().empty()) out.pop_back();

  std::string text;
  for (const auto& line : out) text += line + "\n";
  for (const auto& action : actions) {
    text += "\n[Desktop Action " + *action.host + "]\n";
    text += "Name=" + action.label + "\n";
    text += "Icon=" + action.image + "\n";
    // Program and link are quoted separately, so a path with spaces stays one argument.
    text += "Exec=" + desktopExecArgument(program) + " " + desktopExecArgument(controlURLOf(scheme, *action.host)) + "\n";
  }
  return text;
}

}  // namespace vorla::ext

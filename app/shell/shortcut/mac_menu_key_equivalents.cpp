#include "app/shell/shortcut/mac_menu_key_equivalents.hpp"

#include "app/shell/shortcut/mac_shortcut_keys.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

MacMenuItemKeys item(const char* title, const char* key, std::uint64_t modifiers) {
  return MacMenuItemKeys{platform::localized(title, QString::fromUtf8(title)), QString::fromUtf8(key), modifiers, {}};
}

MacMenuItemKeys menu(const char* title, std::vector<MacMenuItemKeys> items) {
  return MacMenuItemKeys{platform::localized(title, QString::fromUtf8(title)), {}, 0, std::move(items)};
}

}  // namespace

std::optional<std::vector<MacMenuItemKeys>> MacCommandMenuKeys::mainMenu() const {
  const QString quit = platform::localized("Quit %@", QStringLiteral("Quit %@")).replace(QStringLiteral("%@"), appName_);
  return std::vector<MacMenuItemKeys>{
      MacMenuItemKeys{appName_, {}, 0,
                      {item("Settings…", ",", kCommandFlag), item("Connectors…", "", 0), item("Agents…", "", 0),
                       MacMenuItemKeys{quit, QStringLiteral("q"), kCommandFlag, {}}}},
      menu("File", {item("New Chat", "n", kCommandFlag), item("New Family Chat", "N", kCommandFlag),
                    item("Quick Chat", "", 0)}),
      menu("Edit", {item("Undo", "z", kCommandFlag), item("Redo", "Z", kCommandFlag), item("Cut", "x", kCommandFlag),
                    item("Copy", "c", kCommandFlag), item("Paste", "v", kCommandFlag),
                    item("Select All", "a", kCommandFlag), menu("Find", {item("Find…", "f", kCommandFlag)})}),
      menu("View", {item("Hide Sidebar", "s", kControlFlag | kCommandFlag), item("Back", "[", kCommandFlag),
                    item("Refresh", "r", kCommandFlag), item("Actual Size", "0", kCommandFlag),
                    item("Bigger", "+", kCommandFlag), item("Smaller", "-", kCommandFlag)}),
      menu("Chat", {item("Stop Reply", ".", kCommandFlag)}),
  };
}

std::optional<MacMenuItemKeys> findMenuConflict(const QString& character, std::uint64_t flags, const QString& skipTitle,
                                                const std::vector<MacMenuItemKeys>& menu) {
  for (const auto& entry : menu) {
    if (!entry.submenu.empty()) {
      if (auto found = findMenuConflict(character, flags, skipTitle, entry.submenu)) return found;
    }
    if (entry.title == skipTitle || entry.keyEquivalent.isEmpty()) continue;
    const QString lower = entry.keyEquivalent.toLower();
    if (lower != character) continue;
    std::uint64_t modifiers = entry.modifierMask & kShortcutModifierMask;
    if (entry.keyEquivalent != lower) modifiers |= kShiftFlag;
    if (modifiers == flags) return entry;
  }
  return std::nullopt;
}

}  // namespace vorla::app

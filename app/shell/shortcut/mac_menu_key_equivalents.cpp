#include "app/shell/shortcut/mac_menu_key_equivalents.hpp"

#include <QQmlListReference>
#include <QQuickItem>

#include "app/shell/shortcut/mac_menu_mnemonics.hpp"
#include "app/shell/shortcut/mac_shortcut_keys.hpp"

namespace vorla::app {

std::vector<MacMenuItemKeys> macMenuItemKeys(QObject* menu) {
  std::vector<MacMenuItemKeys> items;
  if (menu == nullptr) return items;
  const int count = menu->property("count").toInt();
  for (int i = 0; i < count; ++i) {
    QQuickItem* item = nullptr;
    if (!QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i)) || item == nullptr)
      continue;
    MacMenuItemKeys entry;
    entry.title = item->property("text").toString();
    if (const auto key = macMenuKeyEquivalent(item->property("keys").toString())) {
      entry.keyEquivalent = key->character;
      entry.modifierMask = key->modifierFlags;
    }
    if (auto* submenu = item->property("subMenu").value<QObject*>()) {
      entry.title = submenu->property("title").toString();
      entry.submenu = macMenuItemKeys(submenu);
    }
    items.push_back(std::move(entry));
  }
  return items;
}

std::optional<std::vector<MacMenuItemKeys>> MacMenuBarKeys::mainMenu() const {
  if (!menuBar_) return std::nullopt;
  std::vector<MacMenuItemKeys> menus;
  const QQmlListReference list(menuBar_.data(), "menus");
  for (qsizetype i = 0; i < list.count(); ++i) {
    QObject* menu = list.at(i);
    if (menu == nullptr) continue;
    menus.push_back(MacMenuItemKeys{withoutMnemonic(menu->property("title").toString()), {}, 0, macMenuItemKeys(menu)});
  }
  return menus;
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

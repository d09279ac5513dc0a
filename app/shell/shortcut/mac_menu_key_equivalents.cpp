/*
 * Reads the menus of a Qt Quick Controls menu bar into plain records and looks a key up among
 * them. `MacMenuBarKeys::mainMenu` walks the bar and calls `macMenuItemKeys`, which recurses into
 * submenus; `findMenuConflict` then searches the resulting tree. The records are copies taken at
 * the time of the call, so a caller reads the bar again for each check to see its current keys.
 */
#include "app/shell/shortcut/mac_menu_key_equivalents.hpp"

#include <QQmlListReference>
#include <QVariant>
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
    // Other keys are read only when the main key resolves, which fits `findMenuConflict`: it skips
    // an entry without a key equivalent before it looks at `moreKeys`.
    if (const auto key = macMenuKeyEquivalent(item->property("keys").toString())) {
      entry.keyEquivalent = key->character;
      entry.modifierMask = key->modifierFlags;
      for (const QVariant& more : item->property("moreKeys").toList()) {
        if (const auto other = macMenuKeyEquivalent(more.toString())) entry.moreKeys.push_back(*other);
      }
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
    const QString title = menu->property("title").toString();
    MacMenuItemKeys entry{withoutMnemonic(title), {}, 0, macMenuItemKeys(menu), {}};
    if (const QChar letter = mnemonicLetter(title); !letter.isNull()) {
      // Lower case matters, because `findMenuConflict` takes an upper-case letter as Shift:
      // "&File" must give "f" with Option, not "F".
      entry.keyEquivalent = letter.toLower();
      entry.modifierMask = kOptionFlag;
    }
    menus.push_back(std::move(entry));
  }
  return menus;
}

std::optional<MacMenuItemKeys> findMenuConflict(const QString& character, std::uint64_t flags, const QString& skipTitle,
                                                const std::vector<MacMenuItemKeys>& menu) {
  for (const auto& entry : menu) {
    // A submenu is searched before the title test, so the items inside one titled `skipTitle` are
    // still compared.
    if (!entry.submenu.empty()) {
      if (auto found = findMenuConflict(character, flags, skipTitle, entry.submenu)) return found;
    }
    if (entry.title == skipTitle || entry.keyEquivalent.isEmpty()) continue;
    // `character` must come in lower case and `flags` without bits outside
    // `kShortcutModifierMask`, or nothing matches. A menu key "N" with Command counts as "n" with
    // Command and Shift.
    const auto matches = [&](const QString& key, std::uint64_t mask) {
      const QString lower = key.toLower();
      if (key.isEmpty() || lower != character) return false;
      std::uint64_t modifiers = mask & kShortcutModifierMask;
      if (key != lower) modifiers |= kShiftFlag;
      return modifiers == flags;
    };
    if (matches(entry.keyEquivalent, entry.modifierMask)) return entry;
    for (const MacMenuKeyEquivalent& more : entry.moreKeys) {
      if (matches(more.character, more.modifierFlags)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace vorla::app

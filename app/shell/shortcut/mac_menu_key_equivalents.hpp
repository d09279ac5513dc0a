#pragma once
// The menu bar's items as the shortcut recorder compares them: title, key equivalent (one
// character; an upper-case letter implies Shift), its modifiers, the item's other keys (not
// shown) and a submenu. A menu of the bar has its mnemonic (Alt with its letter) as its key. The recorder
// reads them through `MacMenuKeyEquivalents`; `MacMenuBarKeys` reads them from the main window's
// own menu bar as it stands, so that the recorder compares with exactly the keys the menus have.

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/shell/shortcut/mac_shortcut_keys.hpp"

namespace vorla::app {

struct MacMenuItemKeys {
  QString title;
  QString keyEquivalent;
  std::uint64_t modifierMask = 0;
  std::vector<MacMenuItemKeys> submenu;
  std::vector<MacMenuKeyEquivalent> moreKeys;
};

class MacMenuKeyEquivalents {
 public:
  virtual ~MacMenuKeyEquivalents() = default;
  // The main menu's items in order; none when the application has no main menu.
  virtual std::optional<std::vector<MacMenuItemKeys>> mainMenu() const = 0;
};

// A Qt Quick Controls menu bar's menus, each with its items in order: an item's title is its
// text, its key the Qt key sequence of its `keys` property (the main window's menu entries) and
// its other keys those of `moreKeys`, a submenu its own items; a menu's key is Alt with the
// letter its title marks. None once the menu bar is gone.
class MacMenuBarKeys final : public MacMenuKeyEquivalents {
 public:
  explicit MacMenuBarKeys(QObject* menuBar) : menuBar_(menuBar) {}
  std::optional<std::vector<MacMenuItemKeys>> mainMenu() const override;

 private:
  QPointer<QObject> menuBar_;
};

// The items of one Qt Quick Controls menu, as `MacMenuBarKeys` reads them.
std::vector<MacMenuItemKeys> macMenuItemKeys(QObject* menu);

// The first item, depth first and a submenu before its item, whose key equivalent or one of its
// other keys is `character` held with exactly `flags`; items titled `skipTitle` or without a key equivalent
// never match.
std::optional<MacMenuItemKeys> findMenuConflict(const QString& character, std::uint64_t flags, const QString& skipTitle,
                                                const std::vector<MacMenuItemKeys>& menu);

}  // namespace vorla::app

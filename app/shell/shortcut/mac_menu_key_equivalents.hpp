#pragma once
// The menu bar's items as the shortcut recorder compares them: title, key equivalent (one
// character; an upper-case letter implies Shift), its modifiers and a submenu. The recorder
// reads them through `MacMenuKeyEquivalents`; `MacCommandMenuKeys` is the menu bar's commands
// as they are laid out, until the window's own menu bar hands over its items.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vorla::app {

struct MacMenuItemKeys {
  QString title;
  QString keyEquivalent;
  std::uint64_t modifierMask = 0;
  std::vector<MacMenuItemKeys> submenu;
};

class MacMenuKeyEquivalents {
 public:
  virtual ~MacMenuKeyEquivalents() = default;
  // The main menu's items in order; none when the application has no main menu.
  virtual std::optional<std::vector<MacMenuItemKeys>> mainMenu() const = 0;
};

// The application, File, Edit and View menus' commands with their key equivalents, the
// application menu named `appName`.
class MacCommandMenuKeys final : public MacMenuKeyEquivalents {
 public:
  explicit MacCommandMenuKeys(QString appName) : appName_(std::move(appName)) {}
  std::optional<std::vector<MacMenuItemKeys>> mainMenu() const override;

 private:
  QString appName_;
};

// The first item, depth first and a submenu before its item, whose key equivalent is
// `character` held with exactly `flags`; items titled `skipTitle` or without a key equivalent
// never match.
std::optional<MacMenuItemKeys> findMenuConflict(const QString& character, std::uint64_t flags, const QString& skipTitle,
                                                const std::vector<MacMenuItemKeys>& menu);

}  // namespace vorla::app

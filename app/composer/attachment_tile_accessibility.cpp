/*
 * Presents an attachment tile to assistive technologies as a button with named actions.
 * Constructing a tile registers a factory with QAccessible, which later returns the interface for
 * such items. The interface stores no tile state: it reads the label, the actions object and the
 * remove callback from the tile's properties on each request.
 */
#include "app/composer/attachment_tile_accessibility.hpp"

#include <QAccessible>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/composer/attachment_tile_actions.hpp"
#include "platform/qt/localized.hpp"
#include "platform/qt/quick/item_element_accessible.hpp"

namespace vorla::app {
namespace {

// The same function supplies the advertised name and the one doAction compares with, so the two
// match in every language.
QString saveName() { return platform::localized("Save…", QStringLiteral("Save…")); }
QString removeName() { return platform::localized("Remove", QStringLiteral("Remove")); }

class AttachmentTileAccessible final : public platform::ItemElementAccessible {
 public:
  explicit AttachmentTileAccessible(QQuickItem* tile) : ItemElementAccessible(tile) {}

  QString text(QAccessible::Text which) const override {
    return which == QAccessible::Name ? tile()->property("label").toString() : QString();
  }
  QAccessible::Role role() const override { return QAccessible::Button; }

  QStringList actionNames() const override {
    MacAttachmentTileActions* actions = tileActions();
    if (actions == nullptr) return {};
    return attachmentTileAccessibleActions(actions->keepsFile(), actions->hasRemove());
  }
  void doAction(const QString& name) override {
    MacAttachmentTileActions* actions = tileActions();
    // Checked against the current list, so an action that no longer applies, such as saving a file
    // that is not kept, does nothing.
    if (actions == nullptr || !actionNames().contains(name)) return;
    if (name == pressAction()) {
      actions->openPreview();
    } else if (name == saveName()) {
      actions->saveCopy();
    } else if (name == removeName()) {
      QJSValue remove = tile()->property("removeAction").value<QJSValue>();
      if (remove.isCallable()) remove.call();
    }
  }

 private:
  QQuickItem* tile() const { return item(); }
  // Read when asked: the interface is made while the tile is still being made.
  MacAttachmentTileActions* tileActions() const {
    return tile()->property("actions").value<MacAttachmentTileActions*>();
  }
};

QAccessibleInterface* tileInterface(const QString& className, QObject* object) {
  // Qt asks with the class names up the inheritance chain, so a QML type derived from the item is
  // matched at its C++ base. Null leaves other classes to other factories.
  if (className != QLatin1String(MacAttachmentTileItem::staticMetaObject.className())) return nullptr;
  return new AttachmentTileAccessible(static_cast<QQuickItem*>(object));
}

}  // namespace

MacAttachmentTileItem::MacAttachmentTileItem(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemIsFocusScope);
  installAttachmentTileAccessibility();
}

QStringList attachmentTileAccessibleActions(bool keepsFile, bool hasRemove) {
  QStringList names{QAccessibleActionInterface::pressAction()};
  if (keepsFile) names << saveName();
  if (hasRemove) names << removeName();
  return names;
}

void installAttachmentTileAccessibility() {
  // A static local is initialised once, so making many tiles adds one factory.
  static const bool installed = [] {
    QAccessible::installFactory(&tileInterface);
    return true;
  }();
  (void)installed;
}

}  // namespace vorla::app

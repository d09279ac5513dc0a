#include "app/composer/attachment_tile_accessibility.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/composer/attachment_tile_actions.hpp"
#include "platform/qt/localized.hpp"

namespace vorla::app {
namespace {

QString saveName() { return platform::localized("Save…", QStringLiteral("Save…")); }
QString removeName() { return platform::localized("Remove", QStringLiteral("Remove")); }

class AttachmentTileAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit AttachmentTileAccessible(QQuickItem* tile) : QAccessibleObject(tile) {}

  QWindow* window() const override { return tile()->window(); }
  QAccessibleInterface* parent() const override {
    QQuickWindow* window = tile()->window();
    QQuickItem* content = window != nullptr ? window->contentItem() : nullptr;
    for (QQuickItem* up = tile()->parentItem(); up != nullptr && up != content; up = up->parentItem()) {
      if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up)) return found;
    }
    return window != nullptr ? QAccessible::queryAccessibleInterface(window) : nullptr;
  }
  // One element: what the tile draws is not spoken on its own.
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text which) const override {
    return which == QAccessible::Name ? tile()->property("label").toString() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    QQuickWindow* window = tile()->window();
    if (window == nullptr) return {};
    const QRectF scene = tile()->mapRectToScene(QRectF(0, 0, tile()->width(), tile()->height()));
    return QRect(window->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
  }
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.focusable = true;
    state.focused = tile()->hasActiveFocus();
    state.invisible = !tile()->isVisible() || tile()->window() == nullptr;
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    MacAttachmentTileActions* actions = tileActions();
    if (actions == nullptr) return {};
    return attachmentTileAccessibleActions(actions->keepsFile(), actions->hasRemove());
  }
  void doAction(const QString& name) override {
    MacAttachmentTileActions* actions = tileActions();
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
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QQuickItem* tile() const { return static_cast<QQuickItem*>(object()); }
  // Read when asked: the interface is made while the tile is still being made.
  MacAttachmentTileActions* tileActions() const {
    return tile()->property("actions").value<MacAttachmentTileActions*>();
  }
};

QAccessibleInterface* tileInterface(const QString& className, QObject* object) {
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
  static const bool installed = [] {
    QAccessible::installFactory(&tileInterface);
    return true;
  }();
  (void)installed;
}

}  // namespace vorla::app

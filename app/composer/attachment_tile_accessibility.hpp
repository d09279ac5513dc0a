#pragma once
// The attachment tile (MacAttachmentTile.qml) for assistive technologies: one element, its
// children hidden, a button named by the tile's `label` whose default action (press) opens the
// preview, with the named actions "Save…" while the file is kept and "Remove" while the tile
// has a remove action. Qt Quick gives QML items no named actions of their own, so the tile's
// root is an item of ours, MacAttachmentTileItem, for which an accessibility factory of ours
// answers (the tile's actions read from its `actions` property when asked). Main thread.

#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

// The tile's root: a focus scope, as FocusScope, seen by assistive technologies as above.
class MacAttachmentTileItem : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MacAttachmentTileItem(QQuickItem* parent = nullptr);
};

// The tile's actions for assistive technologies in order: press (the preview), "Save…" when
// the file is kept, "Remove" when it can be removed.
QStringList attachmentTileAccessibleActions(bool keepsFile, bool hasRemove);

// Installs the factory once; later calls do nothing. Each tile calls it when made.
void installAttachmentTileAccessibility();

}  // namespace vorla::app

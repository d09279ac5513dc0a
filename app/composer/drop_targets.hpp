#pragma once
// Items that take dropped files and images. MacAttachmentDropTarget accepts a drag that
// carries a local file or an image while it is enabled, says through `showsHighlight` when a
// highlight belongs over it (MacDropHighlight.qml draws it), and hands the drop to its
// receiver through the intake: the drop is accepted at once and read in an intake job.
// MacComposerDropTarget is the composer's variant: always enabled, corner radius 26, inset 0,
// and it offers its text field the MacComposerDrop channel, so a drag over the field lights
// the same highlight and delivers to the same receiver.
//
// QML (import Vorla.Composer):
//   MacAttachmentDropTarget { id: drop; isEnabled: true; cornerRadius: 16; inset: 8
//       Content {}
//       MacDropHighlight { target: drop } }
// The receiver is set from C++ (setPerform): it runs in the intake job, off the main thread.

#include <QQuickItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include "app/composer/dropped_file_intake.hpp"

namespace vorla::app {

// The geometry of the highlight: its corner radius and its distance from the item's edges.
struct MacDropHighlightShape {
  double cornerRadius = 0;
  double inset = 0;
  bool operator==(const MacDropHighlightShape&) const = default;
};

class MacAttachmentDropTarget : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isEnabled READ isEnabled WRITE setIsEnabled NOTIFY isEnabledChanged)
  Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY highlightChanged)
  Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY highlightChanged)
  Q_PROPERTY(bool isFieldTargeted READ isFieldTargeted WRITE setIsFieldTargeted NOTIFY isFieldTargetedChanged)
  Q_PROPERTY(bool isTargeted READ isTargeted NOTIFY isTargetedChanged)
  Q_PROPERTY(bool showsHighlight READ showsHighlight NOTIFY showsHighlightChanged)
  // The highlight's opacity: every change of showsHighlight fades it over 0.15 s, ease-out.
  Q_PROPERTY(qreal highlightOpacity READ highlightOpacity NOTIFY highlightOpacityChanged)

 public:
  explicit MacAttachmentDropTarget(QQuickItem* parent = nullptr);

  bool isEnabled() const { return isEnabled_; }
  void setIsEnabled(bool enabled);
  MacDropHighlightShape highlight() const { return highlight_; }
  qreal cornerRadius() const { return highlight_.cornerRadius; }
  void setCornerRadius(qreal radius);
  qreal inset() const { return highlight_.inset; }
  void setInset(qreal inset);
  bool isFieldTargeted() const { return isFieldTargeted_; }
  void setIsFieldTargeted(bool targeted);
  // True while a drag of an accepted kind is over the item itself.
  bool isTargeted() const { return isTargeted_; }
  bool showsHighlight() const { return isEnabled_ && (isTargeted_ || isFieldTargeted_); }
  qreal highlightOpacity() const { return highlightOpacity_; }

  const DroppedFilesReceiver& perform() const { return perform_; }
  void setPerform(DroppedFilesReceiver perform) { perform_ = std::move(perform); }

  // Starts the intake job of a drop: read, deliver to the receiver, remove the copies.
  void handleDrop(DropSnapshot drop);

 Q_SIGNALS:
  void isEnabledChanged();
  void highlightChanged();
  void isFieldTargetedChanged();
  void isTargetedChanged();
  void showsHighlightChanged();
  void highlightOpacityChanged();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Runs a change and notifies showsHighlight when it moved.
  template <class F>
  void changing(F change);
  void setIsTargeted(bool targeted);

  bool isEnabled_ = true;
  MacDropHighlightShape highlight_;
  bool isFieldTargeted_ = false;
  bool isTargeted_ = false;
  DroppedFilesReceiver perform_;
  qreal highlightOpacity_ = 0;
  QVariantAnimation fade_;
};

class MacComposerDropTarget : public MacAttachmentDropTarget {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit MacComposerDropTarget(QQuickItem* parent = nullptr);

  // The channel its text field finds through macComposerDrop().
  MacComposerDrop drop();
};

}  // namespace vorla::app

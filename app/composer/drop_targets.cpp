/*
 * Turns drags that carry local files or images into attachments, and fades a highlight while one
 * is over the item or its text field. Drag events set the targeted flag, and that flag, the
 * field's flag and the enabled flag together decide whether the highlight shows. A drop is copied
 * into a snapshot, which an intake job reads and delivers to the receiver. The composer's variant
 * also offers a channel that its text field finds by walking up its parents.
 */
#include "app/composer/drop_targets.hpp"

#include <QMimeData>
#include <QPointer>

#include "platform/async/job.hpp"

namespace vorla::app {

namespace {

// Attaching takes a copy: a source told that its data was moved may delete the original.
void acceptAsCopy(QDropEvent* event) {
  if (event->possibleActions().testFlag(Qt::CopyAction)) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->acceptProposedAction();
  }
}

}  // namespace

MacAttachmentDropTarget::MacAttachmentDropTarget(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemAcceptsDrops, true);
  // Ease-out: the cubic Bézier (0, 0) (0.58, 1).
  QEasingCurve easeOut(QEasingCurve::BezierSpline);
  easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  fade_.setEasingCurve(easeOut);
  fade_.setDuration(150);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    highlightOpacity_ = value.toReal();
    Q_EMIT highlightOpacityChanged();
  });
}

// Flag setters run their change through here, because one flag alone need not move the highlight:
// with the field already targeted, a drag entering the item changes nothing. A fade reversed
// midway starts from the opacity reached, say 0.4 down to 0, so it doesn't jump.
template <class F>
void MacAttachmentDropTarget::changing(F change) {
  const bool before = showsHighlight();
  change();
  if (showsHighlight() == before) return;
  Q_EMIT showsHighlightChanged();
  fade_.stop();
  fade_.setStartValue(highlightOpacity_);
  fade_.setEndValue(showsHighlight() ? 1.0 : 0.0);
  fade_.start();
}

void MacAttachmentDropTarget::setIsEnabled(bool enabled) {
  if (enabled == isEnabled_) return;
  changing([&] { isEnabled_ = enabled; });
  Q_EMIT isEnabledChanged();
}

void MacAttachmentDropTarget::setCornerRadius(qreal radius) {
  if (radius == highlight_.cornerRadius) return;
  highlight_.cornerRadius = radius;
  Q_EMIT highlightChanged();
}

void MacAttachmentDropTarget::setInset(qreal inset) {
  if (inset == highlight_.inset) return;
  highlight_.inset = inset;
  Q_EMIT highlightChanged();
}

void MacAttachmentDropTarget::setIsFieldTargeted(bool targeted) {
  if (targeted == isFieldTargeted_) return;
  changing([&] { isFieldTargeted_ = targeted; });
  Q_EMIT isFieldTargetedChanged();
}

void MacAttachmentDropTarget::setIsTargeted(bool targeted) {
  if (targeted == isTargeted_) return;
  changing([&] { isTargeted_ = targeted; });
  Q_EMIT isTargetedChanged();
}

void MacAttachmentDropTarget::dragEnterEvent(QDragEnterEvent* event) {
  // A disabled target takes nothing; an enabled one only local files and images.
  if (!isEnabled_ || event->mimeData() == nullptr || !DropSnapshot::of(*event->mimeData()).offersFilesOrImage()) {
    event->ignore();
    return;
  }
  acceptAsCopy(event);
  setIsTargeted(true);
}

void MacAttachmentDropTarget::dragMoveEvent(QDragMoveEvent* event) {
  // The flag holds the verdict of the enter event, so the data isn't examined again at every move.
  if (!isTargeted_) {
    event->ignore();
    return;
  }
  acceptAsCopy(event);
}

void MacAttachmentDropTarget::dragLeaveEvent(QDragLeaveEvent* event) {
  setIsTargeted(false);
  event->accept();
}

void MacAttachmentDropTarget::dropEvent(QDropEvent* event) {
  // Cleared before any early return, since Qt sends no leave event after a drop and the highlight
  // would otherwise stay lit.
  setIsTargeted(false);
  if (!isEnabled_ || event->mimeData() == nullptr) {
    event->ignore();
    return;
  }
  // The drag's data is gone once this returns: copy what the intake needs now.
  auto drop = DropSnapshot::of(*event->mimeData());
  if (!drop.offersFilesOrImage()) {
    event->ignore();
    return;
  }
  acceptAsCopy(event);
  handleDrop(std::move(drop));
}

void MacAttachmentDropTarget::handleDrop(DropSnapshot drop) {
  // The job captures the drop and the receiver but not `this`, so the item may be destroyed, or
  // given another receiver, while it runs.
  attachmentIntakeScope().launch([drop = std::move(drop), perform = perform_] {
    deliverDroppedFiles(readDroppedItems(drop), perform);
  });
}

MacComposerDropTarget::MacComposerDropTarget(QQuickItem* parent) : MacAttachmentDropTarget(parent) {
  setCornerRadius(26);
  setInset(0);
}

MacComposerDrop MacComposerDropTarget::drop() {
  // The callbacks may outlive the item: once it is gone, the first reads false and the second does
  // nothing.
  QPointer<MacComposerDropTarget> self(this);
  return MacComposerDrop{
      perform(),
      [self] { return self && self->isFieldTargeted(); },
      [self](bool targeted) {
        if (self) self->setIsFieldTargeted(targeted);
      },
  };
}

std::optional<MacComposerDrop> macComposerDrop(const QObject* object) {
  for (auto* current = const_cast<QObject*>(object); current != nullptr;) {
    if (auto* target = qobject_cast<MacComposerDropTarget*>(current)) return target->drop();
    auto* item = qobject_cast<QQuickItem*>(current);
    // The visual parent goes first, as it can differ from the QObject parent, which serves for
    // non-items and for items without a visual parent.
    current = item != nullptr && item->parentItem() != nullptr ? item->parentItem() : current->parent();
  }
  return std::nullopt;
}

}  // namespace vorla::app

#pragma once
// The sticky, grid, paper and waiting rules for QML (singleton NoteStickies): one call per
// binding or handler. Notes are the maps of note_row_qml.hpp, proposal cards and chats the
// maps toQml makes of them.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class NoteStickies : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The sticky outline's corners: top-left, top-right, bottom-right, bottom-left.
  Q_PROPERTY(QVariantList stickyCorners READ stickyCorners CONSTANT)
  // The waiting look's dashes for QPen (which counts stroke widths): 5 on, 4 off at 1.5.
  Q_PROPERTY(QVariantList waitingDashes READ waitingDashes CONSTANT)

 public:
  using QObject::QObject;
  static QVariantList stickyCorners();
  static QVariantList waitingDashes();

  // The sticky.
  Q_INVOKABLE bool isAccessibilitySize(double scale) const;
  // "chip", "parts", "detail" or "".
  Q_INVOKABLE QString middle(const QVariant& note) const;
  Q_INVOKABLE int textLineLimit(double scale) const;
  Q_INVOKABLE int partLineLimit(int partCount, int lineLimit) const;
  // "+%d more" for further open parts (the row's moreOpenParts); "" for none.
  Q_INVOKABLE QString moreText(double moreOpenParts) const;
  // The when line's text; "" without a time.
  Q_INVOKABLE QString whenText(const QVariant& note) const;
  Q_INVOKABLE QString whenIcon(bool isEvent) const;
  Q_INVOKABLE QString audienceIcon(bool isFamily) const;
  Q_INVOKABLE QString accessibilityText(const QVariant& note) const;
  // The paper of a colour name: {paper, paperOpacity, hasShadow, hasDashedOutline, accent}.
  Q_INVOKABLE QVariantMap paper(const QString& colorName, bool isSuggested, int scheme) const;
  Q_INVOKABLE QColor paperColor(const QString& colorName, int scheme) const;
  Q_INVOKABLE QColor accent(const QString& colorName, int scheme) const;

  // The grid.
  Q_INVOKABLE int columnCount(double width, double scale) const;
  // {handled, focus ("" for none), exit (null, or {edge: "up", "down", "back" or "forward",
  // column})} for Qt.Key_Left, Key_Right, Key_Up or Key_Down; any other key is not handled.
  Q_INVOKABLE QVariantMap arrow(const QVariant& notes, const QString& noteId, int key, int columns,
                                bool rightToLeft) const;

  // The parts.
  Q_INVOKABLE QVariantList unplacedParts(const QVariant& body, const QVariant& parts) const;

  // The pill.
  Q_INVOKABLE QString countText(double count) const;
  Q_INVOKABLE QString pillAccessibleName(double count) const;

  // The suggestion card.
  Q_INVOKABLE QString sourceRichText(const QVariant& note, const QColor& accent) const;
  // The same line as plain text.
  Q_INVOKABLE QString sourceText(const QVariant& note) const;
  Q_INVOKABLE bool isReadOnly(const QVariant& note) const;
  // "preview", "quoted", "line" or "".
  Q_INVOKABLE QString change(const QVariant& note, bool showsNote) const;
  Q_INVOKABLE QString changeRichText(const QVariant& note) const;
  Q_INVOKABLE QString quotedChange(const QVariant& note) const;
  // The spoken label, or null for none.
  Q_INVOKABLE QVariant spokenLabel(const QVariant& note, bool showsNote) const;
  Q_INVOKABLE QString acceptTitle(const QVariant& note) const;
  Q_INVOKABLE QString acceptIcon(const QVariant& note) const;
  // Everything the texts read combined, for a card without a spoken label.
  Q_INVOKABLE QString combinedText(const QStringList& lines) const;

  // The proposal card.
  Q_INVOKABLE QString proposalSource(const QVariant& card) const;
  Q_INVOKABLE QString proposalStatusLine(const QVariant& card) const;
  Q_INVOKABLE bool proposalShowsArguments(const QVariant& card) const;

  // The sheet.
  Q_INVOKABLE QString chatTitle(const QVariant& chat) const;
  // "Couldn’t approve" for "approve" (either case), "Couldn’t dismiss" otherwise.
  Q_INVOKABLE QString proposalErrorTitle(const QVariant& error) const;
};

}  // namespace vorla::app

#pragma once
// The note text rules for QML (singleton NoteWords): one call per handler or binding.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/designkit/design_motion.hpp"

namespace vorla::app {

class NoteWords : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The done list opens and closes on a spring (response 0.3 s, damping 0.85).
  Q_PROPERTY(vorla::app::DesignAnimation doneSpring READ doneSpring CONSTANT)
  // The tick of a done part: sRGB 20, 184, 166.
  Q_PROPERTY(QColor doneGreen READ doneGreen CONSTANT)

 public:
  using QObject::QObject;
  static DesignAnimation doneSpring();
  static QColor doneGreen() { return QColor(20, 184, 166); }

  // A body is a list of blocks (or {blocks}); a block a map of NoteBodyBlock's fields.
  // Its rows in order, each {kind: "chips", "part", "block" or "nothing", blocks, block (the
  // first), isLead (the first row)}.
  Q_INVOKABLE QVariantList bodyRows(const QVariant& body) const;
  // 8 between the rows of a body of paragraphs only, else 12.
  Q_INVOKABLE double bodySpacing(const QVariant& body) const;
  // The part row (a map) of `rows` that a part block shows live; null for none.
  Q_INVOKABLE QVariant livePart(const QVariant& block, const QVariant& rows) const;
  // What the block view draws: "paragraph", "countdown", "quote", "markdown" or "" (nothing).
  Q_INVOKABLE QString blockFace(const QVariant& block) const;
  // How a paragraph is set: {isHeading, face, points (before the text scale), colorName}.
  Q_INVOKABLE QVariantMap paragraphStyle(const QVariant& block, bool isLead, bool isFull) const;
  // A plain text as rich text with its links in `linkColor`, every character escaped.
  Q_INVOKABLE QString linkedRichText(const QString& text, const QColor& linkColor) const;
  // A quote's spoken text through NoteBodySpeech: the text, then ", said " and `from` (a
  // text, or undefined for none).
  Q_INVOKABLE QString quoteSpokenText(const QString& text, const QVariant& from) const;
  // "— <from>".
  Q_INVOKABLE QString quoteAttribution(const QString& from) const;
  // noteMomentText of {year, month, day, epochMillis (optional)}; "" for anything else.
  Q_INVOKABLE QString momentText(const QVariant& moment) const;
  // The countdown's spoken text: the label (a text or undefined), ", " and the countdown.
  Q_INVOKABLE QString countdownSpokenText(double daysLeft, const QVariant& label) const;
  // A date or place chip from {kind: "when" or "place", text, address, label, moment}: its
  // text, its icon name, its Apple Maps address ("" for none) and its spoken text.
  Q_INVOKABLE QString chipText(const QVariant& block) const;
  Q_INVOKABLE QString chipIcon(const QVariant& block) const;
  Q_INVOKABLE QString chipPlaceURL(const QVariant& block) const;
  Q_INVOKABLE QString chipSpokenText(const QVariant& block) const;
  // A calendar event line from {startMillis, isAllDay, calendarName, title, link, isCancelled,
  // movedFrom: {startMillis, isAllDay}} (absent fields: none): its sentence, its moved sentence
  // ("" for none) and its https address ("" for none).
  Q_INVOKABLE QString eventLineText(const QVariant& line) const;
  Q_INVOKABLE QString eventMovedText(const QVariant& line) const;
  Q_INVOKABLE QString eventLinkURL(const QVariant& line) const;
  // "<line>, opens in your calendar".
  Q_INVOKABLE QString eventLinkLabel(const QString& lineText) const;
  // Opens `url` with the open-URL action that `item` sees.
  Q_INVOKABLE bool openUrl(QObject* item, const QString& url) const;
  // The Figtree face at `points`, slanted.
  Q_INVOKABLE QFont italicFont(const QString& faceName, double points) const;
  // The Figtree face at `points`, struck through when `struck`.
  Q_INVOKABLE QFont struckFont(const QString& faceName, double points, bool struck) const;
};

}  // namespace vorla::app

#pragma once
// The note text rules for QML (singleton NoteWords): one call per handler or binding.

#include <QFont>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class NoteWords : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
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
};

}  // namespace vorla::app

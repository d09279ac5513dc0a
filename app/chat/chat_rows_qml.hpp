#pragma once
// The message rows' side in C++ (import Vorla.Chat): `ChatRowRules` answers what a row shows
// from a message map (toQml of ChatMessage, or one written by hand with the same fields): the
// recovery sentence and its controls, the ring's colour and labels, the parsed metrics line,
// the glyph lengths, the reply's menu items; and copies a message's text with the "Copied"
// toast. Main thread.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <string>

class QQmlEngine;
class QJSEngine;

namespace vorla::model {
class ToastManager;
}

namespace vorla::app::chat {

// Clears the clipboard, puts `text` on it as plain text and shows the toast "Copied" with the
// icon "check_circle" (on the process's toasts, or on those set for tests).
void copyMessageText(const std::string& text);
void setCopyToastsForProcess(model::ToastManager* toasts);

class ChatRowRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // Registers the environment key "replyMenuActions" the rows set.
  explicit ChatRowRules(QObject* parent = nullptr);
  static ChatRowRules* create(QQmlEngine*, QJSEngine*) { return new ChatRowRules(); }

  // For a stopped or failed reply: {kind, text, offersRetry, isFailure}; null otherwise. The
  // generation metadata's finish reason counts whenever there is metadata.
  Q_INVOKABLE QVariant recovery(const QVariant& message) const;
  Q_INVOKABLE QString recoveryText(const QString& kind) const;

  Q_INVOKABLE QColor ringColor(double fraction, bool subdued, int scheme) const;
  Q_INVOKABLE int roundedPercentage(double fraction) const;
  // The usage's fraction as the model computes it (a float, widened).
  Q_INVOKABLE double usageFraction(const QVariant& usage) const;
  // "<1%", "<n>%", or null while nothing is measured.
  Q_INVOKABLE QVariant percentLabel(const QVariant& usage) const;
  Q_INVOKABLE QString tokenLabel(int count) const;

  // {source (text or null), rows [{name (text or null), value}]}.
  Q_INVOKABLE QVariantMap statsSummary(const QString& line) const;
  // The summary's headline value, or null.
  Q_INVOKABLE QVariant statsHeadline(const QString& line) const;
  Q_INVOKABLE QString upperCased(const QString& text) const;

  Q_INVOKABLE double glyphSize(double scale) const;
  Q_INVOKABLE double glyphInset(double scale) const;

  Q_INVOKABLE QString shortenedLinkLabels(const QString& text) const;
  // The description of each control of a reply's action bar, telling which reply it acts on:
  // "Reply: " and the reply's first words (replyGist); empty for a reply with no words.
  Q_INVOKABLE QString replyControlsDescription(const QString& markdown) const;
  Q_INVOKABLE void copyMessageText(const QString& text) const;

  // The reply's menu: [{id, title, icon}] with {separator: true} between copy/share and the
  // rest; empty without actions.
  Q_INVOKABLE QVariantList replyMenuItems(bool hasActions, bool rateUp, bool rateDown, bool report) const;
  // The string table's text of a key (English as given).
  Q_INVOKABLE QString text(const QString& key) const;
};

}  // namespace vorla::app::chat

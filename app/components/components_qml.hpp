#pragma once
// QML's face of the shared small views' rules (import Vorla.Components): note phrases, the
// avatars' initial and colour, the agents' logo kind and brand tint, our own pictures, the
// spoken texts of the views, and the chrome of the model card.

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

// The outer chrome a caller of the model card chooses: a raised card, a glass surface, or
// nothing (the card sits inside a surface of its own).
enum class ModelCardStyle { card = 0, glass = 1, embedded = 2 };

namespace ModelCardStyles {
Q_NAMESPACE
QML_NAMED_ELEMENT(ModelCardStyle)
enum Style { Card = static_cast<int>(ModelCardStyle::card), Glass = static_cast<int>(ModelCardStyle::glass),
             Embedded = static_cast<int>(ModelCardStyle::embedded) };
Q_ENUM_NS(Style)
}  // namespace ModelCardStyles

class Components : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Absent texts are null or undefined.
  Q_INVOKABLE QString noteCountdownText(double days) const;
  Q_INVOKABLE QString labelledCountdownText(double days, const QVariant& label) const;
  Q_INVOKABLE QString joinedWithMiddleDot(const QString& main, const QVariant& lead) const;
  Q_INVOKABLE QString joinedPhrase(const QString& first, const QVariant& second, const QString& separator) const;

  // `name` and `colorIndex` null or undefined when absent.
  Q_INVOKABLE QString memberInitial(const QVariant& name) const;
  Q_INVOKABLE QColor memberColor(const QVariant& colorIndex, int scheme) const;

  // 0 generic, 1 Grok, 2 a full-colour picture.
  Q_INVOKABLE int agentLogoKind(const QString& iconName) const;
  Q_INVOKABLE QColor agentBrandTint(const QString& iconName, const QColor& fallback, int scheme) const;

  // The file of our full-colour picture `name`, or an empty address when there is none.
  Q_INVOKABLE QUrl pictureSource(const QString& name) const;

  // "About the note: <text>".
  Q_INVOKABLE QString noteLabelAccessibility(const QString& text) const;
  // The audience chip's hint: empty while disabled.
  Q_INVOKABLE QString audienceHint(bool isFamily, bool isEnabled) const;
  // Whether `text` is exactly one word (splitWords).
  Q_INVOKABLE bool isOneWord(const QString& text) const;

  // Curves for animations (qmllint 6.4 cannot type `easing.*`, so views assign whole curves):
  // the design kit's smooth spring, or the platform's ease-in-out under reduce motion, and the
  // plain ease-in-out.
  Q_INVOKABLE QEasingCurve smoothMotion(bool reduceMotion) const;
  Q_INVOKABLE int smoothMotionDuration(bool reduceMotion) const;
  Q_INVOKABLE QEasingCurve easeInOut() const;
};

}  // namespace vorla::app

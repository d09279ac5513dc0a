#pragma once
// Keeps a one-word value whole: while `isOneWord`, the `target` text is limited to one line,
// shortened in the middle; otherwise the text is left as it is (what it had is given back).
// A text that sets a line limit of its own (`targetHasOwnLimit`) keeps it: the inner limit wins.
//
//   MacUnbrokenValue { target: valueText; isOneWord: Components.isOneWord(valueText.text) }

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class MacUnbrokenValue : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool isOneWord READ isOneWord WRITE setIsOneWord NOTIFY changed)
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY changed)
  Q_PROPERTY(bool targetHasOwnLimit READ targetHasOwnLimit WRITE setTargetHasOwnLimit NOTIFY changed)
  Q_PROPERTY(bool applies READ applies NOTIFY changed)

 public:
  using QObject::QObject;
  bool isOneWord() const { return isOneWord_; }
  void setIsOneWord(bool isOneWord);
  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);
  bool targetHasOwnLimit() const { return targetHasOwnLimit_; }
  void setTargetHasOwnLimit(bool hasOwnLimit);
  bool applies() const { return applied_; }

 Q_SIGNALS:
  void changed();

 private:
  void release();
  void apply();
  bool isOneWord_ = false;
  bool targetHasOwnLimit_ = false;
  QPointer<QQuickItem> target_;
  bool applied_ = false;
  QVariant savedLineCount_;
  QVariant savedElide_;
};

}  // namespace vorla::app

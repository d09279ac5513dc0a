#pragma once
// Keys as this desktop writes them, for QML: the one form of `macKeySequenceText`.
//
// QML (import Vorla.Shell): MacKeyText.of("Ctrl+Shift+N") gives "Shift+Ctrl+N".

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vorla::app {

class MacKeyText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit MacKeyText(QObject* parent = nullptr) : QObject(parent) {}

  // A key sequence in Qt's portable form as a person reads it; empty for none.
  Q_INVOKABLE QString of(const QString& portableSequence) const;
};

}  // namespace vorla::app

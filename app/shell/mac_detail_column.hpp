#pragma once
// The main window's column widths, in points: the detail column's (`width`) and the home
// screen's chat column's (`chatWidth`). Both start at positive infinity; each setter stores the
// value and announces it only when it differs. One process-wide instance that nothing resets.
// Main thread only.
//
// QML (import Vorla.Shell): MacDetailColumn.width, MacDetailColumn.chatWidth.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class MacDetailColumn : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
  Q_PROPERTY(double chatWidth READ chatWidth WRITE setChatWidth NOTIFY chatWidthChanged)

 public:
  // The process's instance, made on first use and never destroyed.
  static MacDetailColumn& shared();
  static MacDetailColumn* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  // Tests make their own (not default-constructible, so QML uses create()).
  explicit MacDetailColumn(QObject* parent);

  double width() const { return width_; }
  void setWidth(double width);
  double chatWidth() const { return chatWidth_; }
  void setChatWidth(double width);

 Q_SIGNALS:
  void widthChanged();
  void chatWidthChanged();

 private:
  double width_;
  double chatWidth_;
};

}  // namespace vorla::app

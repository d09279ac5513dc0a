#pragma once
// Sheets announce themselves here: a modal in-window sheet (a popup over a window's content)
// calls willBegin as it opens, willEnd as it starts to close (still up, the keyboard not given back
// yet) and didEnd once it has closed, as a window system's sheet notices would; the window
// presenter listens to keep the keyboard focus around sheets. Main thread.
//
// QML (import Vorla.Shell): Popup { onAboutToShow: MacSheetNotices.willBegin();
//   onAboutToHide: MacSheetNotices.willEnd(); onClosed: MacSheetNotices.didEnd() }

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vorla::app {

class MacSheetNotices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  // The process's notices, made on first use and never destroyed.
  static MacSheetNotices& shared();
  // QML's face: the shared one (owned by C++).
  static MacSheetNotices* create(QQmlEngine* engine, QJSEngine* scriptEngine);

  Q_INVOKABLE void willBegin() { Q_EMIT sheetWillBegin(); }
  Q_INVOKABLE void willEnd() { Q_EMIT sheetWillEnd(); }
  Q_INVOKABLE void didEnd() { Q_EMIT sheetDidEnd(); }

 Q_SIGNALS:
  void sheetWillBegin();
  void sheetWillEnd();
  void sheetDidEnd();

 private:
  MacSheetNotices() = default;
};

}  // namespace vorla::app

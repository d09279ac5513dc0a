#pragma once
// Read-only text selected with the pointer takes the keyboard, so that Ctrl+C and Edit > Copy
// copy that selection (a message's text, a note's paragraph) and not the field that had the
// keyboard before. Put it in a read-only TextEdit that selects by mouse and takes no focus on a
// press: once the pointer makes a selection there, the text takes the keyboard (a plain click
// selects nothing and leaves the keyboard where it is). The selection that had it before, in
// another text or a field, is cleared as Qt clears a selection its text loses the keyboard from,
// so one selection at a time shows. While the selection holds the keyboard, a press anywhere
// outside the text (on the page's empty part, on text that selects nothing, on another text)
// clears it and gives the keyboard back to what had it before the selection took it (the page's
// composer), before the press goes on to what it lands on. Meanwhile the window's keys (Back, the
// menus' keys) work as they do with no text holding the keyboard: the text keeps only copying and
// selecting. Main thread only.
//
// QML (import LumarUI): TextEdit { LumarPointerSelection { } } (the target is the parent unless
// given).

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace lumar::ui {

class LumarPointerSelection : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)

 public:
  using QObject::QObject;
  ~LumarPointerSelection() override;

  QQuickItem* target() const { return target_; }
  void setTarget(QQuickItem* target);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void targetChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void selectionChanged();

 private:
  void follow(QQuickItem* target);
  // Ends the watch for a press outside; `giveBack` hands the keyboard back as it ends.
  void release(bool giveBack);

  QPointer<QQuickItem> target_;
  // While the selection holds the keyboard: its window, watched for presses, and what had the
  // keyboard before.
  QPointer<QQuickWindow> watched_;
  QPointer<QQuickItem> keyboardBefore_;
  QMetaObject::Connection focusConnection_;
  bool targetGiven_ = false;
  QMetaObject::Connection connection_;
};

}  // namespace lumar::ui

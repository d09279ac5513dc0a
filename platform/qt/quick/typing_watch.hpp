#pragma once
// Whether a person is typing in a window, for what opens there on its own (a question the
// program asks, not one the person asked for): it waits while `typing` holds, so that it never
// takes keys meant for a field. `typing` holds while the keyboard is with an editable field that
// holds text (a draft being written: the person's next key goes on with it), and for
// `quietInterval` after each key press, pointer press or change of the focused field's text in
// the window (a person who pressed New chat, clicked a field or typed a word is about to type
// on). A text change counts so that what an input method composes counts as typed. Main thread
// only.
//
// QML (import PlatformUI):
//   TypingWatch { id: typing; window: root.Window.window }   // typing.typing

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace platform {

class TypingWatch : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)
  Q_PROPERTY(int quietInterval READ quietInterval WRITE setQuietInterval NOTIFY quietIntervalChanged)

 public:
  // How long after the person's last key or press they count as typing on: longer than a
  // typist's pause between words or after a click into a field, short beside a pause after
  // which a person reads what the window shows.
  static constexpr std::chrono::milliseconds kQuiet{2000};

  explicit TypingWatch(QObject* parent = nullptr);
  ~TypingWatch() override;

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  bool typing() const { return typing_; }
  int quietInterval() const { return quiet_.interval(); }
  void setQuietInterval(int milliseconds);

  // Whether the keyboard in `window` is with an editable field that holds text.
  static bool fieldHoldsText(const QQuickWindow* window);

 Q_SIGNALS:
  void windowChanged();
  void typingChanged();
  void quietIntervalChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private Q_SLOTS:
  void textChangedInField() { active(); }

 private:
  void focusMoved();
  void active();
  void update();

  QPointer<QQuickWindow> window_;
  QMetaObject::Connection focusWatch_;
  QMetaObject::Connection textWatch_;
  QMetaObject::Connection preeditWatch_;
  QTimer quiet_;
  bool typing_ = false;
};

}  // namespace platform

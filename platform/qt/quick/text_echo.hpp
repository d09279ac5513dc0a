#pragma once
// What a screen reader is told as text is typed. Qt 6.4's Qt Quick text items (TextInput and
// TextEdit, and the controls made of them) tell assistive technologies only that the caret moved,
// never which text came or went, so a reader echoes nothing as one types, where a desktop's text
// field has each typed character said (a password field its mask).
//
// The rule: the text item that holds the keyboard tells a reader of each change of the text it
// shows, as the desktop's bridge reads a change: at its place, what was removed and what was
// inserted. What a field shows is what is told: a field that hides its entry is told by its mask,
// never by its characters. Taking the keyboard tells nothing of the text already there (the
// focus says it). A field the keyboard leaves for something that holds no text (an alert's
// button) is still followed while it shows, until another text item takes the keyboard: a text
// the program puts back in it meanwhile is heard as any change. Qt tells itself of a text the program sets in a line read as editable text (a
// text field): there only the person's edits are told, so that nothing is heard twice.
// A field that tells a reader its entry otherwise (a PIN box by its count, its description) takes
// `TextEcho.tellsText: false`: no change of its text is told as text, neither the person's nor
// Qt's own of a text the program sets (a reader heard the page clearing a full PIN as six mask
// characters deleted).
// Installed once for the application (with the focus chain); main thread only.
//
// QML (import PlatformUI): TextInput { TextEcho.tellsText: false }

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace platform {

// One change between two texts: at `position`, `removed` went and `inserted` came (the longest
// common start and end are kept).
struct TextChange {
  int position = 0;
  QString removed;
  QString inserted;
  friend bool operator==(const TextChange&, const TextChange&) = default;
};
TextChange textChange(const QString& before, const QString& after);

class TextEchoAttached : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool tellsText READ tellsText WRITE setTellsText NOTIFY tellsTextChanged)

 public:
  using QObject::QObject;
  bool tellsText() const { return tellsText_; }
  void setTellsText(bool tells);

 Q_SIGNALS:
  void tellsTextChanged();

 private:
  bool tellsText_ = true;
};

// The attached property's QML type.
class TextEchoTag : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TextEcho)
  QML_UNCREATABLE("TextEcho only has attached properties")
  QML_ATTACHED(platform::TextEchoAttached)

 public:
  static TextEchoAttached* qmlAttachedProperties(QObject* object);
};

class TextEcho : public QObject {
  Q_OBJECT

 public:
  // The rule, made and installed on its first call (never destroyed).
  static TextEcho& install();

  // Whether `item` is a text item this rule follows, and the text it shows a reader: a line's
  // displayed text (its mask when it hides its entry), an edit's plain text.
  static bool isText(const QObject* item);
  static QString shownText(QObject* item);
  // Whether Qt itself tells of a text the program sets in `item`: a line that is, or lies in, an
  // item read as editable text.
  static bool tellsOwnChanges(QObject* item);
  // Whether a reader is told of the changes of `item`'s text as text (not for a field tagged
  // `TextEcho.tellsText: false`, nor while code holds its text back).
  static bool tellsText(const QObject* item);
  // Holds back (or, `tells`, tells again) every change of `item`'s text, Qt's own telling of a text
  // the program sets included, from code: what Qt sets in a field of its own on its way out (the
  // file panel's path field as its path is taken). Independent of the QML tag.
  static void setTellsText(QObject* item, bool tells);

 private Q_SLOTS:
  void focusMoved(QObject* focus);
  void textChanged();
  void edited();

 private:
  TextEcho();

  QPointer<QObject> item_;
  QString shown_;
  // Whether the change under way is the person's (a line's textEdited comes before its text).
  bool editing_ = false;
  QMetaObject::Connection connection_;
  QMetaObject::Connection editedConnection_;
};

}  // namespace platform

#include "platform/qt/quick/text_echo.hpp"

#include <QAccessible>
#include <QGuiApplication>

#include <algorithm>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/accessible_focus.hpp"
#include "platform/qt/quick/engine_items.hpp"
#include "platform/qt/quick/qml_attached.hpp"

namespace platform {

TextChange textChange(const QString& before, const QString& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype start = 0;
  while (start < shorter && before[start] == after[start]) ++start;
  qsizetype end = 0;
  while (end < shorter - start && before[before.size() - 1 - end] == after[after.size() - 1 - end]) ++end;
  return {static_cast<int>(start), before.mid(start, before.size() - start - end),
          after.mid(start, after.size() - start - end)};
}

void TextEchoAttached::setTellsText(bool tells) {
  if (tellsText_ == tells) return;
  tellsText_ = tells;
  Q_EMIT tellsTextChanged();
}

TextEchoAttached* TextEchoTag::qmlAttachedProperties(QObject* object) { return new TextEchoAttached(object); }

namespace {
// The property on an item whose text code holds back.
constexpr const char* kHeldBack = "vorlaTextHeldBack";
}  // namespace

bool TextEcho::tellsText(const QObject* item) {
  if (item != nullptr && item->property(kHeldBack).toBool()) return false;
  const TextEchoAttached* tag = qmlAttachedTo<TextEchoTag, TextEchoAttached>(item);
  return tag == nullptr || tag->tellsText();
}

void TextEcho::setTellsText(QObject* item, bool tells) {
  if (item == nullptr) return;
  item->setProperty(kHeldBack, tells ? QVariant() : QVariant(true));
}

TextEcho& TextEcho::install() {
  static TextEcho* const rule = new TextEcho();
  return *rule;
}

TextEcho::TextEcho() {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (application == nullptr) return;
  connect(application, &QGuiApplication::focusObjectChanged, this, &TextEcho::focusMoved);
  focusMoved(QGuiApplication::focusObject());
}

bool TextEcho::isText(const QObject* item) {
  // A page's field is the web engine's, which tells a reader of its typing itself.
  return item != nullptr && !isEngineObject(item) && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

QString TextEcho::shownText(QObject* item) {
  if (item == nullptr) return {};
  // A line shows its display text: its mask when it hides what is typed.
  if (item->inherits("QQuickTextInput")) return item->property("displayText").toString();
  // An edit may hold rich text: its plain text is what a reader reads.
  QString text;
  const int length = item->property("length").toInt();
  QMetaObject::invokeMethod(item, "getText", Q_RETURN_ARG(QString, text), Q_ARG(int, 0), Q_ARG(int, length));
  return text;
}

bool TextEcho::tellsOwnChanges(QObject* item) {
  if (item == nullptr || !item->inherits("QQuickTextInput")) return false;
  // As Qt finds whom to tell of: the nearest holder of an accessible side read as editable text.
  for (QObject* at = item; at != nullptr; at = at->parent()) {
    const QObject* accessible = attachedAccessibleOf(at);
    if (accessible != nullptr && accessible->property("role").toInt() == QAccessible::EditableText) return true;
  }
  return false;
}

void TextEcho::focusMoved(QObject* focus) {
  if (focus == item_.data() && focus != nullptr) return;
  // The keyboard gone to something that holds no text (an alert's button, the window): the field
  // it left stays followed, so that a text put back in it meanwhile is heard, and nothing is said
  // again as the keyboard comes back.
  if (item_ && !isText(focus)) return;
  QObject::disconnect(connection_);
  QObject::disconnect(editedConnection_);
  item_ = isText(focus) ? focus : nullptr;
  shown_.clear();
  editing_ = false;
  if (!item_) return;
  shown_ = shownText(item_);
  if (item_->inherits("QQuickTextInput")) {
    connection_ = connect(item_.data(), SIGNAL(displayTextChanged()), this, SLOT(textChanged()));
    editedConnection_ = connect(item_.data(), SIGNAL(textEdited()), this, SLOT(edited()));
  } else {
    connection_ = connect(item_.data(), SIGNAL(textChanged()), this, SLOT(textChanged()));
  }
}

void TextEcho::edited() {
  editing_ = true;
  // Over once the edit's own changes are done (an edit that leaves the shown text as it was).
  QMetaObject::invokeMethod(this, [this] { editing_ = false; }, Qt::QueuedConnection);
}

void TextEcho::textChanged() {
  if (!item_) return;
  const QString shown = shownText(item_);
  if (shown == shown_) return;
  const TextChange change = textChange(shown_, shown);
  shown_ = shown;
  const bool byThePerson = editing_;
  editing_ = false;
  if ((!byThePerson && tellsOwnChanges(item_)) || !tellsText(item_)) return;
  // Left by the keyboard, a field is heard only while it shows.
  if (const auto* item = qobject_cast<const QQuickItem*>(item_.data());
      item != nullptr && !item->hasActiveFocus() && !item->isVisible())
    return;
  runGuarded([&] {
    if (change.removed.isEmpty()) {
      QAccessibleTextInsertEvent event(item_.data(), change.position, change.inserted);
      postAccessibleEvent(event);
    } else if (change.inserted.isEmpty()) {
      QAccessibleTextRemoveEvent event(item_.data(), change.position, change.removed);
      postAccessibleEvent(event);
    } else {
      QAccessibleTextUpdateEvent event(item_.data(), change.position, change.removed, change.inserted);
      postAccessibleEvent(event);
    }
  });
}

}  // namespace platform

#include "composition_commit.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace platform {

void commitComposition(QQuickWindow& window) {
  QQuickItem* field = window.activeFocusItem();
  if (field == nullptr) return;
  const bool withTheInputMethod = QGuiApplication::focusObject() == field;
  // The platform's input method (IBus) holds its composition itself and commits it into the
  // focused field; one that holds nothing (a dead key of the compose tables) does nothing.
  if (withTheInputMethod) QGuiApplication::inputMethod()->commit();
  // Text Qt Quick's fields show composed ("preeditText") and no input method committed.
  const QString composed = field->property("preeditText").toString();
  if (composed.isEmpty()) return;
  QInputMethodEvent commit;
  commit.setCommitString(composed);
  QCoreApplication::sendEvent(field, &commit);
  // The input method forgets what it composed: it is typed now, not to be committed again.
  if (withTheInputMethod) QGuiApplication::inputMethod()->reset();
}

void commitCompositions() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) commitComposition(*quick);
  }
}

}  // namespace platform

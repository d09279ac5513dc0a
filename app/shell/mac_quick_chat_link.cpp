/*
 * Makes the process's one MacQuickChatDrag and hands QML that same object, under C++ ownership so
 * that no engine deletes it.
 */
#include "mac_quick_chat_link.hpp"

#include <QQmlEngine>

namespace vorla::app {

MacQuickChatDrag& MacQuickChatDrag::shared() {
  static MacQuickChatDrag* drag = new MacQuickChatDrag(nullptr);
  return *drag;
}

MacQuickChatDrag* MacQuickChatDrag::create(QQmlEngine*, QJSEngine*) {
  MacQuickChatDrag* drag = &shared();
  QQmlEngine::setObjectOwnership(drag, QQmlEngine::CppOwnership);
  return drag;
}

}  // namespace vorla::app

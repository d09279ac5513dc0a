/*
 * Makes the process's one MacSheetNotices and gives QML that same object, so that sheets and C++
 * listeners share its signals.
 */
#include "app/shell/mac_sheet_notices.hpp"

#include <QJSEngine>

namespace vorla::app {

MacSheetNotices& MacSheetNotices::shared() {
  static auto* notices = new MacSheetNotices();
  return *notices;
}

MacSheetNotices* MacSheetNotices::create(QQmlEngine*, QJSEngine*) {
  MacSheetNotices* notices = &shared();
  QJSEngine::setObjectOwnership(notices, QJSEngine::CppOwnership);
  return notices;
}

}  // namespace vorla::app

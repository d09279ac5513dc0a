#include "mac_menu_action.hpp"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace vorla::app {

namespace {

// Every action alive, in the order they were made.
std::vector<MacMenuAction*>& actions() {
  static std::vector<MacMenuAction*> all;
  return all;
}

}  // namespace

MacFocusedValues& MacFocusedValues::shared() {
  static MacFocusedValues* values = new MacFocusedValues();
  return *values;
}

MacMenuAction::MacMenuAction(QObject* parent) : QObject(parent) { actions().push_back(this); }

MacMenuAction::~MacMenuAction() {
  auto& all = actions();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (name_ == QLatin1String(kVorlaFindName)) Q_EMIT MacFocusedValues::shared().findChanged();
}

void MacMenuAction::setName(const QString& name) {
  if (name_ == name) return;
  const bool wasFind = name_ == QLatin1String(kVorlaFindName);
  name_ = name;
  Q_EMIT nameChanged();
  if (wasFind || name_ == QLatin1String(kVorlaFindName)) Q_EMIT MacFocusedValues::shared().findChanged();
}

QWindow* MacMenuAction::window() const {
  for (QObject* ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
    if (auto* item = qobject_cast<QQuickItem*>(ancestor)) return item->window();
    if (auto* window = qobject_cast<QWindow*>(ancestor)) return window;
  }
  return nullptr;
}

MacMenuAction* vorlaFind(const QWindow* window) {
  if (!window) return nullptr;
  const auto& all = actions();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if ((*it)->name() == QLatin1String(kVorlaFindName) && (*it)->window() == window) return *it;
  }
  return nullptr;
}

}  // namespace vorla::app

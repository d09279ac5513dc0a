#include "mac_menu_action.hpp"

namespace vorla::app {

void MacMenuAction::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  Q_EMIT nameChanged();
}

}  // namespace vorla::app

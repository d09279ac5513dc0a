/*
 * Stores the sidebar's flag before signalling, so listeners already read the new value.
 */
#include "sidebar_split_controller.hpp"

namespace vorla::app {

void SidebarSplitController::setCollapsed(bool collapsed) {
  if (isCollapsed_ == collapsed) return;
  isCollapsed_ = collapsed;
  Q_EMIT isCollapsedChanged();
}

}  // namespace vorla::app

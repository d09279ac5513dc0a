#include "toast_panel.hpp"

namespace vorla::app {

MacToasts& MacToasts::shared() {
  static MacToasts* toasts = new MacToasts();
  return *toasts;
}

void MacToasts::start() {
  if (started_) return;
  started_ = true;
}

}  // namespace vorla::app

/*
 * Makes the presenter on first use, never destroys it, and records that it was started.
 */
#include "window_presenter.hpp"

namespace vorla::app {

MacWindowPresenter& MacWindowPresenter::shared() {
  static MacWindowPresenter* presenter = new MacWindowPresenter();
  return *presenter;
}

void MacWindowPresenter::start() {
  if (started_) return;
  started_ = true;
}

}  // namespace vorla::app

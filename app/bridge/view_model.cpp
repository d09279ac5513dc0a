/*
 * Gives each view model a task scope and one repeatable way to shut down.
 */
#include "app/bridge/view_model.hpp"

#include "platform/async/dispatcher.hpp"

namespace vorla::app {

ViewModel::ViewModel(QObject* parent)
    : QObject(parent),
      scope_(std::make_unique<lumar::OwnedCoroutineScope>(
          lumar::OwnedCoroutineScope::ParentContext{nullptr, platform::Dispatchers::defaultDispatcher()})) {}

ViewModel::~ViewModel() { end(); }

void ViewModel::end() {
  for (auto& observation : observations_) observation.cancel();
  observations_.clear();
  scope_->close();
  // Waits for tasks still running, so none outlives the members it touches.
  scope_->join();
}

}  // namespace vorla::app

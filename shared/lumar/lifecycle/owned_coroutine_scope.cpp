/*
 * Builds a supervisor scope under the parent's job, or as a root, and ends it by cancelling that
 * job and then waiting for it.
 */
#include "shared/lumar/lifecycle/owned_coroutine_scope.hpp"

#include <utility>

namespace lumar {
namespace {

platform::Scope makeScope(OwnedCoroutineScope::ParentContext parent) {
  if (parent.job) return platform::Scope::child(parent.job, platform::Job::Kind::Supervisor, std::move(parent.dispatcher));
  return platform::Scope::create(platform::Job::Kind::Supervisor, std::move(parent.dispatcher));
}

// Whether the calling thread runs a task of `job` (or of one of its descendants).
bool runsInside(const std::shared_ptr<platform::Job>& job) {
  // Climbs from the current job through its ancestors, so code in a nested child job counts as
  // inside too.
  for (auto current = platform::currentJob(); current; current = current->parent()) {
    if (current == job) return true;
  }
  return false;
}

}  // namespace

OwnedCoroutineScope::OwnedCoroutineScope(ParentContext parent) : scope_(makeScope(std::move(parent))) {}

OwnedCoroutineScope::~OwnedCoroutineScope() {
  // Cancelling first keeps the wait below from lasting until the tasks finish by themselves.
  close();
  if (!runsInside(scope_.job())) scope_.job()->joinNonCancellable();
}

void OwnedCoroutineScope::close() { scope_.job()->cancel(); }

}  // namespace lumar

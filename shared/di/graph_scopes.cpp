#include "shared/di/graph_scopes.hpp"

namespace vorla::di {

namespace {

bool runsInside(const std::shared_ptr<platform::Job>& job) {
  for (auto current = platform::currentJob(); current; current = current->parent()) {
    if (current == job) return true;
  }
  return false;
}

}  // namespace

GraphScopes::GraphScopes(std::shared_ptr<platform::Dispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)),
      graph_(platform::Scope::create(platform::Job::Kind::Supervisor, dispatcher_).job()) {}

GraphScopes::~GraphScopes() { closeAndJoin(); }

platform::Scope GraphScopes::next() const {
  return platform::Scope::child(graph_, platform::Job::Kind::Supervisor, dispatcher_);
}

void GraphScopes::close() { graph_->cancel(); }

void GraphScopes::closeAndJoin() {
  graph_->cancel();
  // A task of the graph (one that drops the last reference, say) cannot wait for itself.
  if (!runsInside(graph_)) graph_->joinNonCancellable();
}

}  // namespace vorla::di

#pragma once
// The scopes in which long-lived singletons of the container run their work: every scope is a
// supervisor child of one graph job, so a failing task ends alone while closing the graph
// stops them all.

#include <memory>
#include <type_traits>

#include "platform/async/scope.hpp"

namespace vorla::di {

class GraphScopes {
 public:
  // Tasks of every scope run on `dispatcher`; null leaves the choice to the job tree (the
  // default pool).
  explicit GraphScopes(std::shared_ptr<platform::Dispatcher> dispatcher);
  // Cancels the graph and waits for its tasks (unless called from one of them).
  ~GraphScopes();
  GraphScopes(const GraphScopes&) = delete;
  GraphScopes& operator=(const GraphScopes&) = delete;

  // A new scope: the dispatcher with a new supervisor job under the graph job. After close it
  // is born cancelled, so work launched in it is cancelled at once.
  platform::Scope next() const;
  // Cancels the graph job and every scope handed out; returns at once.
  void close();
  // Cancels the graph job and waits until it and all its children have completed; called from
  // one of its own tasks, which cannot wait for itself, it only cancels.
  void closeAndJoin();
  // Calls `build` with a fresh scope and returns what it returns.
  template <class F>
  auto ending(F build) const -> std::invoke_result_t<F, platform::Scope> {
    return build(next());
  }

  const std::shared_ptr<platform::Job>& graphJob() const { return graph_; }

 private:
  std::shared_ptr<platform::Dispatcher> dispatcher_;
  std::shared_ptr<platform::Job> graph_;
};

}  // namespace vorla::di

#pragma once
// Task-context elements installed for the length of a block: what the block and every task
// started inside it read with currentElement(key).

#include <any>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/async/job.hpp"
#include "platform/async/scope.hpp"

namespace platform {

// Runs `fn` on this thread as a block whose elements are the caller's plus `key` -> `value`
// (a nested block with the same key shadows it until it returns). The block is a child of the
// caller: it is cancelled with it, waits for the tasks started inside it and rethrows their
// first failure. A task launched into an outer scope from the block belongs to that scope and
// does not see the element.
template <class F>
auto withContextElement(const std::string& key, std::any value, F fn) -> std::invoke_result_t<F> {
  auto caller = currentJob();
  // A new map: the parent's is shared with its children and never changes.
  auto elements = std::make_shared<ContextElements>();
  if (caller && caller->context().elements) *elements = *caller->context().elements;
  (*elements)[key] = std::move(value);
  JobContext context;
  context.elements = std::shared_ptr<const ContextElements>(std::move(elements));
  auto job = detail::blockJob(caller, Job::Kind::Normal, std::move(context));
  return detail::runBlock(job, true, fn);
}

}  // namespace platform

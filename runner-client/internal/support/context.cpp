/*
 * Implements contexts that hold their parent and ask it anew at each check, so cancelling a parent
 * shows in its descendants on their next poll, while cancelling a child leaves the parent running.
 */
#include "runner-client/internal/support/context.hpp"

namespace vorla::runnerclient {

Context::Context(SteadyClock::time_point deadline, std::shared_ptr<Context> parent)
    : deadline_(deadline), parent_(std::move(parent)) {}

std::shared_ptr<Context> Context::background() {
  return std::make_shared<Context>(SteadyClock::time_point::max(), nullptr);
}

std::shared_ptr<Context> Context::withTimeout(SteadyClock::duration timeout, std::shared_ptr<Context> parent) {
  auto now = SteadyClock::now();
  // Comparing with the room left before the maximum keeps `now + timeout` from overflowing; a
  // longer timeout becomes no deadline at all.
  auto deadline = timeout >= SteadyClock::time_point::max() - now ? SteadyClock::time_point::max() : now + timeout;
  return std::make_shared<Context>(deadline, std::move(parent));
}

void Context::cancel() { cancelled_.store(true); }

bool Context::cancelled() const { return cancelled_.load() || (parent_ && parent_->cancelled()); }

SteadyClock::time_point Context::deadline() const {
  return parent_ ? std::min(deadline_, parent_->deadline()) : deadline_;
}

bool Context::deadlineExceeded() const { return SteadyClock::now() >= deadline(); }

bool Context::done() const { return cancelled() || deadlineExceeded(); }

}  // namespace vorla::runnerclient

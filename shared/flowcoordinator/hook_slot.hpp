#pragma once
// A settable callback that any thread may install, replace, clear or read at any time. The
// reader gets its own reference to the callback, so it calls it without any lock held and a
// replacement meanwhile does not pull it away.

#include <functional>
#include <memory>
#include <utility>

#include "platform/async/shared_cell.hpp"

namespace vorla::flowcoordinator {

template <class Signature>
class HookSlot {
 public:
  using Function = std::function<Signature>;

  // An empty function clears the slot.
  void set(Function fn) {
    slot_.store(fn ? std::make_shared<const Function>(std::move(fn)) : nullptr);
  }

  // Null when the slot is empty.
  std::shared_ptr<const Function> get() const { return slot_.load(); }

 private:
  platform::SharedCell<const Function> slot_;
};

}  // namespace vorla::flowcoordinator

#pragma once
// The child flows a parent flow has started and waits on, newest last. Each is finished
// through its handle; only the newest can finish, and only once. Lock-free: `enter` retries
// its compare-and-set, `complete` tries once.

#include <boost/describe.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/async/state_stream.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/lumar/flowcoordinator/flow_id.hpp"

namespace lumar {

template <class Kind>
struct ChildFlowEntry {
  std::string id;  // the invocation's identity
  Kind kind;

  bool operator==(const ChildFlowEntry&) const = default;
  BOOST_DESCRIBE_CLASS(ChildFlowEntry, (), (id, kind), (), ())
};

// Finishes one child flow with its result. Made by ChildFlowHost::enter; copies finish the
// same entry.
template <class Result>
class ChildFlowHandle {
 public:
  // `removeIfNewest` takes the entry off its host's list when it is the newest, in one attempt.
  ChildFlowHandle(std::string id, std::function<bool()> removeIfNewest, std::function<void(const Result&)> onResult)
      : id_(std::move(id)), removeIfNewest_(std::move(removeIfNewest)), onResult_(std::move(onResult)) {}

  const std::string& id() const { return id_; }

  // True when this handle's entry was the newest, has been removed, and onResult has run.
  // An older handle, one whose entry was reset away, or a second completion: false, and
  // onResult is not called. A failure of onResult reaches the caller after the removal.
  bool complete(const Result& result) const {
    if (!removeIfNewest_()) return false;
    onResult_(result);
    return true;
  }

 private:
  std::string id_;
  std::function<bool()> removeIfNewest_;
  std::function<void(const Result&)> onResult_;
};

template <class Kind>
class ChildFlowHost {
 public:
  using Entry = ChildFlowEntry<Kind>;
  // Entries are compared by identity: a new entry equal in value is still another invocation.
  using Entries = std::vector<std::shared_ptr<const Entry>>;
  using IdGenerator = std::function<std::string()>;

  explicit ChildFlowHost(IdGenerator idGenerator = newFlowId)
      : idGenerator_(std::move(idGenerator)),
        entries_(std::make_shared<platform::MutableStateStream<Entries>>(Entries{})) {}

  platform::StateStream<Entries> entries() const { return entries_->asStateStream(); }

  // Registers a child flow of `kind`. IllegalStateError "This flow already has an active
  // invocation" when one of that kind is active, "Invocation identities must be unique" when
  // the generator repeated an active id; the list is then unchanged.
  template <class Result>
  ChildFlowHandle<Result> enter(Kind kind, std::function<void(const Result&)> onResult) {
    auto entry = std::make_shared<const Entry>(Entry{idGenerator_(), std::move(kind)});
    for (;;) {
      Entries current = entries_->value();
      for (const auto& active : current) {
        if (active->kind == entry->kind) throw platform::IllegalStateError("This flow already has an active invocation");
      }
      for (const auto& active : current) {
        if (active->id == entry->id) throw platform::IllegalStateError("Invocation identities must be unique");
      }
      Entries next = current;
      next.push_back(entry);
      if (entries_->compareAndSet(current, std::move(next))) break;
    }
    std::weak_ptr<platform::MutableStateStream<Entries>> weakEntries = entries_;
    auto removeIfNewest = [weakEntries, entry] {
      auto list = weakEntries.lock();
      if (!list) return false;
      Entries current = list->value();
      // Identity, not equality: only this very invocation may finish.
      if (current.empty() || current.back() != entry) return false;
      Entries without = current;
      without.pop_back();
      return list->compareAndSet(current, std::move(without));
    };
    return ChildFlowHandle<Result>(entry->id, std::move(removeIfNewest), std::move(onResult));
  }

  // Forgets every active child flow without calling any onResult.
  void reset() { entries_->set(Entries{}); }

 private:
  IdGenerator idGenerator_;
  std::shared_ptr<platform::MutableStateStream<Entries>> entries_;
};

}  // namespace lumar

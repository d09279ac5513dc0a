#include "shared/sharedviewmodel/notes/declines.hpp"

#include <utility>

#include "platform/async/job.hpp"

namespace vorla::sharedviewmodel {

namespace {

using DeclinedSet = std::set<Declined>;

// One compare-and-set of the whole set, retried on a lost race; `change` edits a copy and
// tells whether it changed anything.
template <class Change>
bool replaceSet(platform::MutableStateStream<DeclinedSet>& declined, Change change) {
  for (;;) {
    const DeclinedSet current = declined.value();
    DeclinedSet next = current;
    if (!change(next)) return false;
    if (declined.compareAndSet(current, std::move(next))) return true;
  }
}

bool insertInto(platform::MutableStateStream<DeclinedSet>& declined, const Declined& item) {
  return replaceSet(declined, [&item](DeclinedSet& set) { return set.insert(item).second; });
}

void removeFrom(platform::MutableStateStream<DeclinedSet>& declined, const Declined& item) {
  replaceSet(declined, [&item](DeclinedSet& set) { return set.erase(item) > 0; });
}

}  // namespace

Declines::Declines(platform::Scope scope) : scope_(std::move(scope)) {}

bool Declines::isDeclined(const Declined& item) const { return declined_.value().contains(item); }

bool Declines::add(const Declined& item) { return insertInto(declined_, item); }

void Declines::decline(const Declined& item, std::function<void()> onFailure, std::function<bool()> action) {
  if (!insertInto(declined_, item)) return;
  // The task holds the set's own state, not this object.
  scope_.launch([declined = declined_, item, onFailure = std::move(onFailure), action = std::move(action)]() mutable {
    bool kept = false;
    try {
      kept = action();
    } catch (...) {
      if (platform::isCurrentJobCancelled()) throw;
      removeFrom(declined, item);
      if (onFailure) onFailure();
      return;
    }
    if (!kept) removeFrom(declined, item);
  });
}

}  // namespace vorla::sharedviewmodel

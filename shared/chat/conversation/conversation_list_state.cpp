// The list state: owners, the derived streams, the first load and the shared helpers.

#include <chrono>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/chat/conversation/conversation_row_order.hpp"

namespace vorla::chat {

namespace aa = model::account_access;

namespace {

// The pointer refers into the owner's shared state, so it is valid only while that state is alive.
// Null stands for both a null owner and any other state.
const aa::SpaceReady* spaceReadyOf(const OwnerPtr& owner) {
  return owner ? std::get_if<aa::SpaceReady>(owner.get()) : nullptr;
}

bool isNotEvaluated(const OwnerPtr& owner) {
  auto* unavailable = owner ? std::get_if<aa::Unavailable>(owner.get()) : nullptr;
  return unavailable != nullptr && unavailable->reason == model::AccountAccessUnavailableReason::NOT_EVALUATED;
}

// Value equality that accepts null: two nulls are equal, while null and a state are not.
bool equalOwners(const OwnerPtr& a, const OwnerPtr& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

// A snapshot of another owner object counts as syncing, because the shown owner's own list has not
// been started yet. With nobody shown there is nothing to sync.
bool isSyncingFor(const OwnerPtr& shown, const ConversationListRepo::Projection& snapshot) {
  if (!shown) return false;
  if (snapshot.owner == shown) return !snapshot.settled;
  return true;
}

// Identity, not equality: a new object equal in value is a new owner.
platform::Flow<OwnerPtr> shownOwnerFlow(const platform::StateStream<OwnerPtr>& live,
                                        const platform::StateStream<OwnerPtr>& kept) {
  // combine also emits when only the kept owner changes. Without this filter, such a change would
  // deliver the same live owner again and make collectLatest restart its load.
  return platform::distinct<OwnerPtr>(
      platform::combine(live.asFlow(), kept.asFlow(),
                        [](const OwnerPtr& a, const OwnerPtr& k) { return shownOwnerOf(a, k); }),
      [](const OwnerPtr& a, const OwnerPtr& b) { return a == b; });
}

}  // namespace

// Entries are compared along with every flag, so a change of `settled` alone makes two snapshots
// unequal.
bool ConversationListRepo::Projection::operator==(const Projection& other) const {
  return equalOwners(owner, other.owner) && access == other.access && entries == other.entries &&
         deleted == other.deleted && revision == other.revision && confirmed == other.confirmed &&
         kept == other.kept && settled == other.settled && listRead == other.listRead &&
         familyHeld == other.familyHeld;
}

std::string ConversationListRepo::Projection::toText() const {
  std::string deletedText = "{";
  for (const auto& [id, value] : deleted) {
    if (deletedText.size() > 1) deletedText += ", ";
    deletedText += id + "=Deleted(receipt=" + platform::toText(value.receipt) +
                   ", entry=" + platform::toText(value.entry) + ", undoUntil=" + std::to_string(value.undoUntil) + ")";
  }
  deletedText += "}";
  return "Projection(owner=" + (owner ? platform::toText(*owner) : std::string("null")) +
         ", access=" + platform::toText(access) + ", entries=" + platform::toText(entries) + ", deleted=" + deletedText +
         ", revision=" + std::to_string(revision) + ", confirmed=" + (confirmed ? "true" : "false") +
         ", kept=" + (kept ? "true" : "false") + ", settled=" + (settled ? "true" : "false") +
         ", listRead=" + (listRead ? "true" : "false") + ", familyHeld=" + (familyHeld ? "true" : "false") + ")";
}

// The kept owner stands in only while the live access is not evaluated yet. Any other live state
// that is not SpaceReady shows nothing, even when a kept owner exists.
OwnerPtr shownOwnerOf(const OwnerPtr& live, const OwnerPtr& kept) {
  if (isNotEvaluated(live)) return kept;
  if (spaceReadyOf(live) != nullptr) return live;
  return nullptr;
}

// Besides the same object, an owner equal in value is accepted in two cases: the snapshot came
// from the kept list, or the kept owner is the one shown. This keeps the rows visible while a kept
// owner gives way to an equal live one.
bool belongsTo(const ConversationListRepo::Projection& snapshot, const OwnerPtr& shown, const OwnerPtr& kept) {
  if (!shown) return false;
  if (snapshot.owner == shown) return true;
  return equalOwners(snapshot.owner, shown) && (snapshot.kept || shown == kept);
}

// The members are initialised in their declaration order, which matters here: projection_ reads
// owner_, and both derived streams are built from shownOwner_ and projection_. The parameter's
// fields are already moved from, so the initialisers use the members instead.
ConversationListRepo::ConversationListRepo(Collaborators k)
    : backend_(std::move(k.backend)),
      owner_(std::move(k.owner)),
      scope_(std::move(k.scope)),
      onRefreshFailure_(std::move(k.onRefreshFailure)),
      nowMillis_(std::move(k.nowMillis)),
      cache_(std::move(k.cache)),
      history_(std::move(k.history)),
      onCacheFailure_(std::move(k.onCacheFailure)),
      keptOwner_(std::move(k.keptOwner)),
      awaitUnlock_(std::move(k.awaitUnlock)),
      projection_(Projection{owner_.value()}),
      shownOwner_(shownOwnerFlow(owner_, keptOwner_)),
      conversations_(platform::stateIn(
          ConversationRowOrder::follow(platform::combine(
              shownOwner_, projection_.asStateStream().asFlow(),
              [kept = keptOwner_](const OwnerPtr& shown, const Projection& snapshot) {
                // A snapshot of someone else yields an empty list, so the previous owner's rows
                // are not shown while the new owner's projection is still to come.
                return belongsTo(snapshot, shown, kept.value()) ? snapshot.entries : platform::SharedVector<Entry>{};
              })),
          scope_, platform::SharedVector<Row>{})),
      isSyncing_(platform::stateIn(platform::combine(shownOwner_, projection_.asStateStream().asFlow(), isSyncingFor),
                                   scope_, false)) {
  if (!nowMillis_) {
    nowMillis_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
  }
  if (!onRefreshFailure_) onRefreshFailure_ = [] {};
  if (!onCacheFailure_) onCacheFailure_ = [](std::exception_ptr) {};
  if (!awaitUnlock_) awaitUnlock_ = [] {};

  // Started last, after the empty callbacks have been given defaults, since following an owner may
  // call them. collectLatest cancels the work for the previous owner when a new one is shown.
  scope_.launch([this] {
    platform::collectLatest(shownOwner_, [this](const OwnerPtr& shown) { followOwner(shown); });
  });
}

ConversationListRepo::~ConversationListRepo() = default;

platform::Flow<std::optional<ListedConversations>> ConversationListRepo::listed() const {
  auto kept = keptOwner_;
  return platform::combine(
      shownOwner_, projection_.asStateStream().asFlow(),
      [kept](const OwnerPtr& shown, const Projection& snapshot) -> std::optional<ListedConversations> {
        auto* ready = spaceReadyOf(shown);
        if (ready == nullptr) return std::nullopt;
        ListedConversations listing{*ready, {}, false};
        if (belongsTo(snapshot, shown, kept.value())) {
          for (const auto& entry : snapshot.entries) listing.ids.insert(entry.row.id);
        }
        // Stricter than the ids above: it needs the very same owner object and a completed full
        // read with the family not held back. A list known only from the cache therefore gives ids
        // with loaded false.
        listing.loaded = snapshot.owner == shown && snapshot.listRead && !snapshot.familyHeld;
        return listing;
      });
}

// Runs one of three paths: nobody shown clears the list, the live owner is loaded from cache and
// backend, and any other shown owner is the kept one, served from the cache alone.
void ConversationListRepo::followOwner(const OwnerPtr& shown) {
  try {
    if (!shown) {
      stateMutex_.withLock([&] {
        auto live = owner_.value();
        // The empty projection carries the live state even though that is not SpaceReady, which
        // removes the former owner's entries. An unchanged owner is left alone.
        if (projection_.value().owner != live) projection_.set(Projection{live});
      });
    } else if (shown == owner_.value()) {
      refresh(shown);
    } else {
      showKept(shown);
    }
  } catch (const platform::CancellationError&) {
    // An owner change ends this owner's work; the follower itself goes on unless cancelled.
    platform::ensureActive();
  }
}

void ConversationListRepo::showKept(const OwnerPtr& kept) {
  bool shown = stateMutex_.withLock([&] {
    // Checked again under the lock, because the live access may have been evaluated since this
    // owner was emitted; kept data must not replace the live list then.
    if (!isNotEvaluated(owner_.value())) return false;
    if (projection_.value().owner != kept) {
      Projection next{kept};
      next.kept = true;
      projection_.set(next);
    }
    return true;
  });
  if (!shown) return;
  cached([&] {
    if (!cache_) return;
    auto* ready = spaceReadyOf(kept);
    auto directory = cache_->keptDirectory(*ready);
    if (!directory) return;
    // A cached directory of another account or personal space is rejected. The throw stays inside
    // cached(), so it reaches onCacheFailure_ and the entries remain as they were.
    if (directory->access.accountId != ready->accountId || directory->access.personalSpaceId != ready->personalSpaceId)
      throw platform::IllegalStateError("Check failed.");
    stateMutex_.withLock([&] {
      auto current = projection_.value();
      // The cache was read without the lock, so the owner may have changed or an access may
      // already be set; either one takes precedence over the cached directory.
      if (current.owner != kept || current.access) return;
      current.access = directory->access;
      current.entries = sharingHeld(current, std::move(directory->entries));
      projection_.set(current);
    });
  });
}

void ConversationListRepo::refresh(const OwnerPtr& owner) {
  try {
    // Called for its effect: it installs this owner's projection before the cache or the backend
    // is read.
    stateMutex_.withLock([&] { projectionFor(owner); });
    cached([&] {
      if (!cache_) return;
      auto directory = cache_->directory();
      if (!directory) return;
      // A mismatch is reported as a cache failure and the backend read still follows. A replaced
      // owner raises CancellationError instead, which cached() lets through and which ends the
      // refresh.
      requireListAccess(owner, directory->access);
      stateMutex_.withLock([&] {
        requireOwner(owner);
        auto current = projectionFor(owner);
        // The cache only fills a list that has neither an access nor a local change. Entries taken
        // over from an equal kept owner already bring their access, so they stay.
        if (current.access || current.revision != 0) return;
        current.access = directory->access;
        current.entries = sharingHeld(current, std::move(directory->entries));
        projection_.set(current);
      });
    });
    fetchConversations();
    // Reached only when the list read succeeded; a failure there goes to the handler below.
    backfill(owner);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (...) {
    // The failure of a replaced owner is dropped: it must neither settle the new owner's list nor
    // be reported.
    if (owner_.value() != owner) return;
    stateMutex_.withLock([&] {
      auto current = projection_.value();
      if (current.owner != owner) return;
      // Ends the syncing state after a failure too, while entries from the cache stay visible.
      // listRead is untouched, so a first load that failed still leads to a full read at the next
      // catch-up.
      current.settled = true;
      projection_.set(current);
    });
    onRefreshFailure_();
  }
}

// Must run under stateMutex_, as it may replace the projection. It throws CancellationError if
// `owner` is no longer live; otherwise it returns that owner's snapshot, starting one if needed.
ConversationListRepo::Projection ConversationListRepo::projectionFor(const OwnerPtr& owner) {
  requireOwner(owner);
  auto current = projection_.value();
  if (current.owner == owner) return current;
  Projection next{owner};
  // When the live owner equals the kept one, its access and entries carry over so that the list
  // does not blink empty. The flags start out false, so this list still counts as unread and
  // unsettled.
  if (current.kept && equalOwners(current.owner, owner)) {
    next.access = current.access;
    next.entries = current.entries;
  }
  projection_.set(next);
  return projection_.value();
}

OwnerPtr ConversationListRepo::requireSpaceReady() const {
  auto live = owner_.value();
  if (spaceReadyOf(live) == nullptr) throw platform::IllegalArgumentError("Unlock your account first");
  return live;
}

// Compares pointers, so a new state object ends running work even if it is equal in value. Work
// that waited on the backend calls this again before it writes.
void ConversationListRepo::requireOwner(const OwnerPtr& owner) const {
  if (owner_.value() != owner) throw platform::CancellationError("Conversation owner changed");
}

// The owner is checked first, so a result that arrives after an owner change ends as a
// cancellation and not as a failed check.
void ConversationListRepo::requireListAccess(const OwnerPtr& owner,
                                             const space::ConversationHistoryAccess& access) const {
  requireOwner(owner);
  auto* ready = spaceReadyOf(owner);
  if (ready == nullptr || access.accountId != ready->accountId || access.personalSpaceId != ready->personalSpaceId)
    throw platform::IllegalStateError("Check failed.");
}

ConversationListRepo::Projection ConversationListRepo::replacingEntry(const Projection& snapshot, const Entry& entry) {
  Projection next = snapshot;
  next.entries = platform::replacedWhere(next.entries, [&](const Entry& held) {
    return held.row.id == entry.row.id ? std::optional(entry) : std::nullopt;
  });
  return next;
}

// Matches old and new entries by conversation id, so that unchanged ones keep their object and
// later snapshot comparisons can rely on it.
platform::SharedVector<ConversationListRepo::Entry> ConversationListRepo::sharingHeld(const Projection& snapshot,
                                                                                      std::vector<Entry> entries) {
  return platform::sharingUnchanged(snapshot.entries, std::move(entries),
                                    [](const Entry& entry) { return entry.row.id; });
}

// Cache failures are reported and swallowed, so the list works without its cache. Cancellation has
// to pass, or work for a replaced owner would carry on.
void ConversationListRepo::cached(const std::function<void()>& step) {
  try {
    step();
  } catch (const platform::CancellationError&) {
    throw;
  } catch (...) {
    onCacheFailure_(std::current_exception());
  }
}

// Without an access there is no account to store the entries under, so nothing is written. Callers
// set the projection first; a failed write goes to onCacheFailure_ and leaves the new list in
// place.
void ConversationListRepo::persist(const Projection& snapshot) {
  if (!snapshot.access) return;
  cached([&] {
    if (!cache_) return;
    cache_->replaceDirectory(space::SpaceConversationDirectory{*snapshot.access, snapshot.entries.toVector(), false});
  });
}

}  // namespace vorla::chat

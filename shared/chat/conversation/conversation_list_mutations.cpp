// The list's writes: creation, rename, retitle, pin, the saved-title callback, and deletion
// with its undo window and expiry. Every write is stored through the backend first and then
// applied to the snapshot in one step (finish); only a deletion hides its entry before the
// backend has answered. mutationMutex serialises the writes; stateMutex is held only for the
// in-memory steps and the cache write at the end of each finish.

#include <algorithm>
#include <limits>

#include "platform/async/scope.hpp"
#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/chat/chat_checks.hpp"
#include "shared/chat/conversation/conversation_list_repo.hpp"
#include "shared/model/uuid.hpp"

namespace vorla::chat {

namespace {

// Counted from the moment the backend has confirmed the deletion, not from the request.
constexpr std::int64_t kUndoWindowMillis = 8000;
// As a deadline this lies beyond any clock reading, so a deletion still waiting for its answer
// does not count as expired.
constexpr std::int64_t kInFlight = std::numeric_limits<std::int64_t>::max();

}  // namespace

// Call with mutationMutex_ held. The owner is read after the unlock wait, so it is the one present
// once the wait is over. The revision rises here and again in finish: a rename that starts at
// revision 4 with no other change ends at 6, and one the backend refuses stays at 5.
OwnerPtr ConversationListRepo::beginMutation() {
  awaitUnlock_();
  auto owner = requireSpaceReady();
  stateMutex_.withLock([&] {
    auto current = projectionFor(owner);
    current.revision += 1;
    projection_.set(current);
  });
  return owner;
}

// Returns copies of the access and the entry, so the backend can be called after stateMutex_ is
// released. An id listed twice is an error, not a choice of the first match.
std::pair<space::ConversationHistoryAccess, ConversationListRepo::Entry> ConversationListRepo::entry(
    const OwnerPtr& owner, const std::string& conversationId) {
  return stateMutex_.withLock([&] {
    auto current = projectionFor(owner);
    requireOwner(owner);
    if (!current.access) requiredValueWasNull();
    const Entry* found = nullptr;
    for (const auto& held : current.entries) {
      if (held.row.id != conversationId) continue;
      if (found != nullptr) throw platform::IllegalArgumentError("Collection contains more than one matching element.");
      found = &held;
    }
    if (found == nullptr) throw platform::NoSuchElementError("Collection contains no element matching the predicate.");
    return std::make_pair(*current.access, *found);
  });
}

// Applies a change to the snapshot as it is now, not as it was before the backend call, so updates
// made in between survive. The transform runs under stateMutex_ and must stay in memory; the
// revision it returns is overwritten.
void ConversationListRepo::finish(const OwnerPtr& owner, const std::function<Projection(const Projection&)>& transform) {
  stateMutex_.withLock([&] {
    requireOwner(owner);
    auto base = projectionFor(owner);
    auto next = transform(base);
    next.revision = base.revision + 1;
    projection_.set(next);
    persist(projection_.value());
  });
}

// Keeps the access but stops createConversation from offering it and watchedSpaces from using it.
// A changed owner is passed over silently, because this runs inside a catch block where a new
// exception would replace the real one.
void ConversationListRepo::forgetConfirmedAccess(const OwnerPtr& owner) {
  stateMutex_.withLock([&] {
    auto current = projection_.value();
    if (owner_.value() != owner || current.owner != owner) return;
    current.confirmed = false;
    projection_.set(current);
  });
}

// If the entry has left the list since the backend call, nothing is changed and it is not added
// back.
void ConversationListRepo::finishEntries(const OwnerPtr& owner, const std::string& conversationId,
                                         const std::function<Entry(const Entry&)>& transform) {
  finish(owner, [&](const Projection& base) {
    Projection next = base;
    next.entries = platform::replacedWhere(next.entries, [&](const Entry& held) {
      return held.row.id == conversationId ? std::optional(transform(held)) : std::nullopt;
    });
    return next;
  });
}

std::string ConversationListRepo::createConversation(bool shared, const std::optional<std::string>& conversationId) {
  return mutationMutex_.withLock([&] {
    auto owner = beginMutation();
    auto known = stateMutex_.withLock([&]() -> std::optional<space::ConversationHistoryAccess> {
      auto current = projectionFor(owner);
      // Only a confirmed access is offered; otherwise the backend gets none.
      return current.confirmed ? current.access : std::nullopt;
    });
    const auto createdAt = nowMillis_();
    const auto id = conversationId ? *conversationId : model::randomUuid(model::defaultRandomSource());

    std::pair<space::ConversationHistoryAccess, Entry> created;
    try {
      created = backend_->create(shared, createdAt, id, known);
    } catch (...) {
      // A refused known access must not be offered again; a cancellation says nothing about it.
      if (known && !platform::isCancellation(std::current_exception())) forgetConfirmedAccess(owner);
      throw;
    }
    const auto& [access, newEntry] = created;
    requireListAccess(owner, access);
    finish(owner, [&](const Projection& base) {
      Projection next = base;
      next.access = access;
      // An entry already listed under this id is replaced, because a second one would make every
      // later lookup through entry throw.
      next.entries = platform::appended(
          platform::erasedWhere(base.entries, [&](const Entry& held) { return held.row.id == newEntry.row.id; }),
          newEntry);
      next.confirmed = true;
      return next;
    });

    // Seeds the history with an empty page, using the same creation time the backend was given.
    if (history_) {
      space::ConversationHistoryPage page;
      page.access = access;
      page.snapshot.conversationId = newEntry.row.id;
      if (shared) {
        if (!access.familyId) requiredValueWasNull();
        page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudienceFamily{*access.familyId}};
      } else {
        page.snapshot.audience = runner::RunnerAudience{runner::RunnerAudiencePersonal{access.accountId}};
      }
      page.snapshot.createdAtMs = createdAt;
      page.snapshot.lastActivityAtMs = createdAt;
      page.totalMessages = 0;
      // holdsWholeConversation compares this with the entry's recordRevision, so the seeded page
      // counts as complete only while that revision is also 1.
      page.rootRecordRevision = 1;
      history_->created(page);
    }
    return newEntry.row.id;
  });
}

// The backend goes first: if it throws, the listed name stays as it was.
void ConversationListRepo::renameConversation(const std::string& conversationId, const std::string& name) {
  mutationMutex_.withLock([&] {
    auto owner = beginMutation();
    auto [access, listed] = entry(owner, conversationId);
    backend_->rename(access, listed, name);
    finishEntries(owner, conversationId, [&](const Entry& held) { return held.withRename(name); });
  });
}

// Puts a new title in the list and drops the user's own name, which would otherwise remain beside
// it. The backend is called only to clear such a name; the title itself is not written here.
void ConversationListRepo::titleRegenerated(const std::string& conversationId, const std::string& title) {
  mutationMutex_.withLock([&] {
    auto owner = beginMutation();
    auto [access, listed] = entry(owner, conversationId);
    // When the renamed flag is absent, the name is judged by comparison: name "Trip" with title
    // "Travel plans" counts as user-given, while a blank name or one equal to the title does not.
    const bool userNamed =
        listed.renamed ? *listed.renamed : !platform::isBlank(listed.row.name) && listed.title != listed.row.name;
    if (userNamed) backend_->rename(access, listed, "");
    finishEntries(owner, conversationId, [&](const Entry& held) { return held.withTitleSaved(title).withRename(""); });
  });
}

void ConversationListRepo::setConversationPinned(const std::string& conversationId, bool pinned) {
  mutationMutex_.withLock([&] {
    auto owner = beginMutation();
    auto [access, listed] = entry(owner, conversationId);
    std::optional<std::int64_t> pinnedAt;
    // The clock is read once, so the backend and the row carry the same pin time.
    if (pinned) pinnedAt = nowMillis_();
    backend_->pin(access, listed, pinnedAt);
    finishEntries(owner, conversationId, [&](const Entry& held) {
      Entry next = held;
      next.row.pinnedAt = pinnedAt ? std::optional(space::isoTextOf(*pinnedAt)) : std::nullopt;
      return next;
    });
  });
}

// Takes neither mutationMutex_ nor the backend: the title is already saved, and only the snapshot
// has to follow. A missing entry, a double one or an unchanged title ends it without a new
// revision.
std::shared_ptr<platform::Job> ConversationListRepo::titleSaved(OwnerPtr current, const std::string& conversationId,
                                                                const std::string& title) {
  return scope_.launch([this, current = std::move(current), conversationId, title] {
    stateMutex_.withLock([&] {
      if (owner_.value() != current) return;
      Projection snapshot;
      try {
        snapshot = projectionFor(current);
      } catch (const platform::CancellationError&) {
        // The error can also mean that this job was cancelled; that case must leave as a
        // cancellation and not pass for an owner change.
        platform::ensureActive();
        return;  // the owner changed in the meantime
      }
      const Entry* found = nullptr;
      for (const auto& held : snapshot.entries) {
        if (held.row.id != conversationId) continue;
        if (found != nullptr) return;
        found = &held;
      }
      if (found == nullptr) return;
      auto saved = found->withTitleSaved(title);
      if (saved == *found) return;
      auto next = replacingEntry(snapshot, saved);
      next.revision = snapshot.revision + 1;
      projection_.set(next);
      persist(projection_.value());
    });
  });
}

// Hides the entry, asks the backend, and then either opens the undo window or puts the entry back.
// The copy taken by entry serves both the undo record and the way back.
void ConversationListRepo::deleteConversation(const std::string& conversationId) {
  mutationMutex_.withLock([&] {
    auto owner = beginMutation();
    auto [access, listed] = entry(owner, conversationId);
    finish(owner, [&](const Projection& base) {
      Projection next = base;
      next.entries =
          platform::erasedWhere(next.entries, [&](const Entry& held) { return held.row.id == conversationId; });
      // Without a receipt the record cannot be undone yet; undoDeleteConversation refuses it.
      next.deleted[conversationId] = Deleted{std::nullopt, listed, kInFlight};
      return next;
    });
    try {
      auto receipt = backend_->deleteConversation(conversationId);
      // The receipt is what undo later sends to the backend, so it is kept only if it names this
      // account, space and conversation.
      if (receipt.accountId != access.accountId || receipt.spaceId != listed.spaceId ||
          receipt.conversationId != conversationId)
        throw platform::IllegalStateError("Check failed.");
      finish(owner, [&](const Projection& base) {
        Projection next = base;
        // An answer at 100000 gives a deadline of 108000.
        next.deleted[conversationId] = Deleted{receipt, listed, nowMillis_() + kUndoWindowMillis};
        return next;
      });
    } catch (...) {
      auto error = std::current_exception();
      if (!platform::isCancellation(error) && !platform::isOrdinaryFailure(error)) throw;
      // For a changed owner finish would throw and hide the original error, and the new owner's
      // list has no use for this entry.
      if (owner_.value() == owner) {
        // Runs even when the caller was cancelled: the entry must not stay hidden for good.
        platform::withNonCancellable([&] {
          finish(owner, [&](const Projection& base) {
            Projection next = base;
            // The entry returns at the end of the list, not at its former place.
            next.entries = platform::appended(next.entries, listed);
            next.deleted.erase(conversationId);
            return next;
          });
        });
      }
      std::rethrow_exception(error);
    }
  });
}

// Restores through the backend first, so a refused undo leaves the deletion record in place.
void ConversationListRepo::undoDeleteConversation(const std::string& conversationId) {
  mutationMutex_.withLock([&] {
    auto owner = beginMutation();
    auto record = stateMutex_.withLock([&] {
      auto current = projectionFor(owner);
      auto found = current.deleted.find(conversationId);
      if (found == current.deleted.end()) requiredValueWasNull();
      return found->second;
    });
    if (!record.receipt) requiredValueWasNull();
    backend_->undo(*record.receipt);
    Entry restored = record.entry;
    // The restored record may have a new revision; with the old one, ownWrite would find no match
    // and ignore the next write.
    if (record.receipt->revision) restored.recordRevision = *record.receipt->revision;
    finish(owner, [&](const Projection& base) {
      Projection next = base;
      next.entries = platform::appended(next.entries, restored);
      next.deleted.erase(conversationId);
      return next;
    });
  });
}

// Lets the backend complete expired deletions first, then drops the local undo records and fetches
// the list.
void ConversationListRepo::finalizeExpiredDeletes() {
  mutationMutex_.withLock([&] {
    auto owner = beginMutation();
    auto access = stateMutex_.withLock([&] {
      auto current = projectionFor(owner);
      if (!current.access) requiredValueWasNull();
      return *current.access;
    });
    backend_->finalizeExpired(access);
    requireOwner(owner);
    finish(owner, [&](const Projection& base) {
      Projection next = base;
      // A record whose deadline equals the current time is already expired: with a deadline of
      // 108000 it stays at 107999 and goes at 108000.
      std::erase_if(next.deleted, [&](const auto& item) { return !(item.second.undoUntil > nowMillis_()); });
      return next;
    });
    fetchConversations();
  });
}

}  // namespace vorla::chat

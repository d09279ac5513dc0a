/*
 * Keeps the open account's drafts as an immutable session that put replaces by compare-and-set and
 * a delayed job writes to the store. One follower closes the session on each access value it
 * handles and loads the next owner's drafts; the other gathers the listed conversations. Both
 * finish with prune, so whichever comes second sees the other's result, and prune clears drafts
 * through the same put. Reads and changes compare the session's owner with the live access, while
 * the session's revision against lastWritten_ tells whether a write is due.
 */
#include "shared/chat/chat_draft_repo.hpp"

#include <algorithm>

#include "platform/async/job.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "platform/core/values.hpp"

namespace vorla::chat {
namespace {

std::optional<DraftOwner> readyOwner(const account::AccountAccessStatePtr& access) {
  if (!access) return std::nullopt;
  const auto* ready = std::get_if<model::account_access::SpaceReady>(&*access);
  return ready ? std::optional(*ready) : std::nullopt;
}

// A store failure gives up the step; the task's own cancellation and errors that are not
// failures pass.
template <class F>
bool attempt(F&& step) {
  // A cancellation that arrives while this job itself is still live came from inside the step, so
  // it counts as a failed step and returns false.
  try {
    step();
    return true;
  } catch (const platform::CancellationError&) {
    if (platform::isCurrentJobCancelled()) throw;
    return false;
  } catch (const std::exception&) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    return false;
  }
}

}  // namespace

// The pointer is borrowed from the entry: the caller must hold the session or entries it came from
// until it has copied the draft.
const ChatDraft* DraftEntries::find(const std::string& key) const {
  for (const auto& [k, draft] : entries_) {
    if (k == key) return draft.get();
  }
  return nullptr;
}

// The draft must not be null, because toMap, bounded and the comparison dereference it. Copying
// the entries copies pointers and keys, not draft texts.
DraftEntries DraftEntries::with(const std::string& key, std::shared_ptr<const ChatDraft> draft) const {
  DraftEntries next = *this;
  for (auto& entry : next.entries_) {
    if (entry.first == key) {
      entry.second = std::move(draft);
      return next;
    }
  }
  next.entries_.emplace_back(key, std::move(draft));
  return next;
}

DraftEntries DraftEntries::without(const std::string& key) const {
  DraftEntries next;
  next.entries_.reserve(entries_.size());
  for (const auto& entry : entries_) {
    if (entry.first != key) next.entries_.push_back(entry);
  }
  return next;
}

ChatDraftMap DraftEntries::toMap() const {
  ChatDraftMap map;
  for (const auto& [key, draft] : entries_) map.put(key, *draft);
  return map;
}

DraftEntries DraftEntries::of(const ChatDraftMap& drafts) {
  DraftEntries entries;
  for (const auto& [key, draft] : drafts) entries.entries_.emplace_back(key, std::make_shared<const ChatDraft>(draft));
  return entries;
}

DraftEntries DraftEntries::bounded(std::size_t limit) const {
  if (entries_.size() <= limit) return *this;
  DraftEntries kept = *this;
  // Past the limit the entries are left newest first, not in insertion order. With a limit of 2
  // and times 10, 30 and 20, those of 30 and 20 remain, in that order.
  std::stable_sort(kept.entries_.begin(), kept.entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.second->updatedAt > b.second->updatedAt; });
  kept.entries_.resize(limit);
  return kept;
}

// Order counts: the same drafts in another order are unequal. Shared pointers are compared first,
// so drafts carried over unchanged between two sessions cost no text comparison.
bool DraftEntries::operator==(const DraftEntries& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const auto& a = entries_[i];
    const auto& b = other.entries_[i];
    if (a.first != b.first) return false;
    if (a.second != b.second && *a.second != *b.second) return false;
  }
  return true;
}

std::string DraftEntries::toText() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, draft] : entries_) {
    if (!first) out += ", ";
    first = false;
    out += key + "=" + platform::toText(*draft);
  }
  return out + "}";
}

std::string ChatDraftRepo::Session::toText() const {
  return "Session(owner=" + platform::toText(owner) + ", drafts=" + drafts.toText() +
         ", revision=" + std::to_string(revision) + ")";
}

std::string ChatDraftRepo::Listing::toText() const {
  return "Listing(owner=" + platform::toText(owner) + ", seen=" + platform::toText(seen) +
         ", listed=" + platform::toText(listed) + ")";
}

ChatDraftRepo::ChatDraftRepo(std::shared_ptr<IChatDraftStore> store,
                             platform::StateStream<account::AccountAccessStatePtr> access,
                             platform::Flow<ListedConversations> conversations, platform::Scope scope,
                             NowMillis nowMillis, std::chrono::milliseconds writeDelay)
    : store_(std::move(store)),
      access_(std::move(access)),
      scope_(std::move(scope)),
      nowMillis_(nowMillis ? std::move(nowMillis) : NowMillis([] {
        // Milliseconds since the epoch on the wall clock, which keeps update times comparable with
        // those loaded from an earlier run.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
      })),
      writeDelay_(writeDelay) {
  // The followers run as long as the scope, which outlives the repository.
  scope_.launch([this] {
    // The access stream is conflated: values that come while one is handled give way to the newest.
    access_.asFlow().collect([this](const account::AccountAccessStatePtr& access) {
      // The owner is withdrawn before the session, the reverse of open, so that no owner is
      // announced by this follower once its session is gone.
      owner_.set(std::nullopt);
      session_.set(nullptr);
      if (auto owner = readyOwner(access)) open(*owner);
    });
  });
  scope_.launch([this, conversations = std::move(conversations)] {
    conversations.collect([this](const ListedConversations& listed) { list(listed); });
  });
}

// Compares with the access as it is now, so a session the follower has not yet closed is already
// hidden. It returns the stored pointer itself, which put needs for its compare-and-set.
ChatDraftRepo::SessionPtr ChatDraftRepo::currentSession() const {
  auto session = session_.value();
  if (!session) return nullptr;
  const auto access = access_.value();
  const auto* ready = access ? std::get_if<model::account_access::SpaceReady>(&*access) : nullptr;
  return ready && *ready == session->owner ? session : nullptr;
}

std::optional<DraftOwner> ChatDraftRepo::openOwner() const {
  auto session = currentSession();
  return session ? std::optional(session->owner) : std::nullopt;
}

void ChatDraftRepo::awaitAgreement() {
  // An access that is not ready yields no owner, so a loaded owner disagrees with it until the
  // follower withdraws that owner. The wait ends at the first agreeing pair.
  platform::first(platform::combine(owner_.asFlow(), access_.asFlow(),
                                    [](const std::optional<DraftOwner>& owner, const account::AccountAccessStatePtr& access) {
                                      return !owner || readyOwner(access) == owner;
                                    }),
                  [](bool agreed) { return agreed; });
}

void ChatDraftRepo::open(const DraftOwner& owner) {
  std::optional<CachedDrafts> stored;
  // A failed read opens no session. Later puts are then ignored, and the stored drafts are not
  // overwritten by an empty set.
  if (!attempt([&] { stored = store_->readDrafts(owner); })) return;
  DraftEntries drafts;
  // Drafts stored for another owner are left out, and the session opens empty, as it does when
  // nothing is stored.
  if (stored && stored->belongsTo(owner)) {
    ChatDraftMap kept;
    for (const auto& [key, draft] : stored->drafts) {
      if (!draft.text.empty()) kept.put(key, draft);
    }
    drafts = DraftEntries::of(kept);
  }
  session_.set(std::make_shared<const Session>(Session{owner, std::move(drafts), 0}));
  // The session as loaded is not written back.
  lastWritten_.set(std::pair(owner, std::int64_t{0}));
  // Runs before the owner is announced, so drafts of conversations already known to be gone are
  // cleared first. If the listing comes later, list prunes instead.
  prune();
  owner_.set(owner);
}

std::optional<ChatDraft> ChatDraftRepo::draft(const DraftOwner& owner, const ChatDraftSlot& slot) const {
  auto session = currentSession();
  if (!session || session->owner != owner) return std::nullopt;
  const ChatDraft* found = session->drafts.find(slot.key());
  return found ? std::optional(*found) : std::nullopt;
}

void ChatDraftRepo::put(const DraftOwner& owner, const ChatDraftSlot& slot, const std::optional<ChatDraft>& draft) {
  // Stays null for an absent draft or an empty text, which makes the loop below remove the slot.
  // The time is taken once, so a retry keeps it.
  std::shared_ptr<const ChatDraft> value;
  if (draft && !draft->text.empty()) {
    auto stamped = *draft;
    stamped.updatedAt = nowMillis_();
    value = std::make_shared<const ChatDraft>(std::move(stamped));
  }
  const std::string key = slot.key();
  for (;;) {
    auto session = currentSession();
    if (!session || session->owner != owner) return;
    const ChatDraft* existing = session->drafts.find(key);
    DraftEntries next;
    if (value) {
      // An unchanged draft keeps its old time and causes no write; the given draft's updatedAt is
      // not compared.
      if (existing && existing->text == value->text && existing->cursor == value->cursor &&
          existing->mentions == value->mentions) {
        return;
      }
      next = session->drafts.with(key, value).bounded(MAX_DRAFTS);
    } else {
      if (!existing) return;
      next = session->drafts.without(key);
    }
    auto changed = std::make_shared<const Session>(Session{session->owner, std::move(next), session->revision + 1});
    // Fails when another change or a switch of owner replaced the session in the meantime. The
    // loop then starts over from the new session, so neither change is lost and a draft cannot
    // land with another owner.
    if (session_.compareAndSet(session, std::move(changed))) break;
  }
  bool expected = false;
  // The first change of a batch alone starts a job. With a delay of 500 ms, changes at 0, 200 and
  // 400 ms share one write at about 500 ms, which takes the session as it is then.
  if (writeScheduled_.compare_exchange_strong(expected, true)) scheduleWrite();
}

void ChatDraftRepo::scheduleWrite() {
  // Atomic, and the write not cancellable: when the scope ends (the quit closes it) while a
  // change waits for its write, or a change comes as it ends, the wait ends early and the
  // change is written all the same, before the scope has ended.
  scope_.launch(
      [this] {
        try {
          platform::delay(writeDelay_);
        } catch (const platform::CancellationError&) {
          if (!platform::isCurrentJobCancelled()) throw;
        }
        // Cleared before the session is read: a change made during the write then schedules its
        // own. Cleared afterwards, a change falling between the two would wait for the next edit.
        writeScheduled_.store(false);
        platform::withNonCancellable([this] { write(); });
      },
      platform::Start::Atomic);
}

void ChatDraftRepo::write() {
  writeMutex_.withLock([this] {
    // Read under the lock, so a write that had to wait takes the newest session and cannot put an
    // older one over it. The drafts go to the session's own owner.
    auto session = session_.value();
    if (!session) return;
    const auto written = std::pair(session->owner, session->revision);
    if (lastWritten_.value() == written) return;
    // On failure lastWritten_ stays as it was, so the next scheduled write tries again with all
    // the drafts.
    if (!attempt([&] { store_->writeDrafts(session->owner, session->drafts.toMap()); })) return;
    lastWritten_.set(written);
  });
}

void ChatDraftRepo::list(const ListedConversations& listed) {
  listing_.update([&](const std::optional<Listing>& current) {
    // What was seen accumulates for one owner and starts empty for another. An incomplete list
    // adds to it but sets listed to absent, since an id missing from it proves nothing.
    Listing base = current && current->owner == listed.owner ? *current : Listing{listed.owner, {}, std::nullopt};
    base.seen.insert(listed.ids.begin(), listed.ids.end());
    base.listed = listed.loaded ? std::optional(listed.ids) : std::nullopt;
    return std::optional(std::move(base));
  });
  prune();
}

void ChatDraftRepo::prune() {
  const auto listing = listing_.value();
  if (!listing || !listing->listed) return;
  // Only ids seen earlier are cleared. After {A, B} and then a complete {A}, the draft of B goes,
  // while that of a C never listed stays. Repeating this is harmless: put returns when the slot is
  // empty or the owner's session is not open.
  for (const auto& id : listing->seen) {
    if (!listing->listed->contains(id)) put(listing->owner, ChatDraftSlot{chat_draft_slot::Conversation{id}}, std::nullopt);
  }
}

}  // namespace vorla::chat

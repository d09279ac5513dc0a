/*
 * Holds the read markers of the current account and reconciles them with the stored record.
 * markSeen() puts a mark into pending_ and the shown document at once, then requests a delayed
 * save; account changes, refreshes, backgrounding and commits lead to the same sync(). mutex_
 * keeps syncs and account switches from overlapping, while markSeen() works without it and relies
 * on the order in which the two streams are updated.
 */
#include "shared/chat/conversation/conversation_read_repo.hpp"

#include <chrono>
#include <utility>
#include <variant>

#include "platform/core/errors.hpp"
#include "shared/account/status/account_refresh.hpp"

namespace vorla::chat {

namespace {

constexpr int kAttempts = 3;

// Wall-clock time, because the baseline made from it is stored, shared between devices and
// compared with activity times.
std::int64_t systemMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ConversationReadRepo::ConversationReadRepo(std::shared_ptr<IConversationReadRecords> records,
                                           platform::StateStream<account::AccountAccessStatePtr> access,
                                           const platform::Scope& scope,
                                           std::function<void(std::exception_ptr)> onFailure,
                                           std::function<std::int64_t()> now, std::int64_t saveDelayMs)
    : records_(std::move(records)),
      access_(std::move(access)),
      onFailure_(std::move(onFailure)),
      now_(now ? std::move(now) : std::function<std::int64_t()>(systemMillis)),
      saveDelayMs_(saveDelayMs),
      tasks_(platform::Scope::child(scope.job())) {
  tasks_.launch([this] {
    access_.asFlow().collect([this](const account::AccountAccessStatePtr& access) { followAccess(access); });
  });
  tasks_.launch([this] {
    for (;;) {
      // One request starts the delay and sync() then takes whatever is pending: with a 500 ms
      // delay, marks made at 0, 100 and 300 ms go out together.
      saveRequests_.receive();
      platform::delay(std::chrono::milliseconds(saveDelayMs_));
      sync();
    }
  });
}

// Waits for the tasks to end, since they use this object's members through this.
ConversationReadRepo::~ConversationReadRepo() { tasks_.job()->cancelAndJoin("The read markers were closed"); }

std::optional<ConversationReadRepo::Ready> ConversationReadRepo::currentReady() const {
  const account::AccountAccessStatePtr state = access_.value();
  if (!state) return std::nullopt;
  if (const auto* ready = std::get_if<Ready>(state.get())) return *ready;
  return std::nullopt;
}

void ConversationReadRepo::followAccess(const account::AccountAccessStatePtr& access) {
  const auto* ready = access ? std::get_if<Ready>(access.get()) : nullptr;
  const std::optional<std::string> accountId = ready ? std::optional(ready->accountId) : std::nullopt;
  mutex_.withLock([&] {
    // A repeated state for the same account keeps the marks, but still leads to the sync below.
    if (accountId == heldAccountId_) return;
    heldAccountId_ = accountId;
    // Cleared under the lock, so a sync running for the former account finishes first and cannot
    // put its document back afterwards.
    current_.set(std::nullopt);
    pending_.set(ReadMarks{});
  });
  if (accountId) sync();
}

void ConversationReadRepo::markSeen(const std::string& conversationId, std::int64_t revision) {
  const std::optional<ConversationReadDoc> shown = current_.value();
  if (shown) {
    const std::int64_t* mark = shown->seen.find(conversationId);
    // With a shown mark of 7, revisions 5 and 7 stop here and 8 goes on.
    if (mark != nullptr && *mark >= revision) return;
  }
  pending_.update([&](const ReadMarks& marks) {
    const std::int64_t* mark = marks.find(conversationId);
    if (mark != nullptr && *mark >= revision) return marks;
    ReadMarks next = marks;
    next.put(conversationId, revision);
    return next;
  });
  current_.update([&](const std::optional<ConversationReadDoc>& doc) -> std::optional<ConversationReadDoc> {
    // With no document loaded the mark waits in pending_ alone and appears once a sync has read or
    // created one.
    if (!doc) return std::nullopt;
    return doc->mergedMarks(ReadMarks{{conversationId, revision}});
  });
  saveRequests_.trySend(true);
}

void ConversationReadRepo::followRefreshes(account::IAccountRefresh& refresh) {
  account::FollowOptions options;
  options.step = account::RefreshStep::REPOS;
  options.onForeground = true;
  options.onJoined = true;
  refresh.follow(std::move(options), [this](const std::string&, const account::RefreshCause&) { sync(); });
}

void ConversationReadRepo::onBackgrounded() {
  tasks_.launch([this] { sync(); });
}

void ConversationReadRepo::onCommit(const std::string& accountId, const std::string& spaceId) {
  const std::optional<Ready> ready = currentReady();
  // Commits for another account or space cannot have changed this record.
  if (!ready || ready->accountId != accountId || ready->personalSpaceId != spaceId) return;
  tasks_.launch([this] { sync(); });
}

void ConversationReadRepo::sync() {
  std::exception_ptr failure;
  mutex_.withLock([&] {
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      const std::optional<Ready> ready = currentReady();
      // Checked again on each attempt, as the account may change in between; access_ can also be
      // ahead of heldAccountId_, and then followAccess() runs its own sync after switching.
      if (!ready || ready->accountId != heldAccountId_) return;
      try {
        syncOnce(*ready);
        return;
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!platform::isOrdinaryFailure(error)) throw;
        // Earlier failures are only retried. Each attempt reads afresh: if the record moves from
        // revision 5 to 6 before the write, that write fails and the next attempt merges into 6.
        if (attempt == kAttempts) failure = error;
      }
    }
  });
  // Reported outside the lock: current and pending keep their values for the next save.
  if (failure) onFailure_(failure);
}

void ConversationReadRepo::syncOnce(const Ready& ready) {
  const std::optional<ConversationReadRecord> record = records_->read(ready.accountId, ready.personalSpaceId);
  if (record && !record->doc) {
    // A document of another version is neither shown nor overwritten.
    current_.set(std::nullopt);
    return;
  }
  const ReadMarks marks = pending_.value();
  // The first save of an account fixes the baseline: what happened before now counts as seen.
  const ConversationReadDoc base =
      record ? *record->doc : ConversationReadDoc{ConversationReadDoc::VERSION, now_(), {}};
  const ConversationReadDoc merged = base.mergedMarks(marks);
  // Writes nothing when the marks add nothing, but a missing record is created even without marks,
  // to fix the baseline.
  if (!record || !(merged == *record->doc)) {
    records_->write(ready.accountId, ready.personalSpaceId, record ? record->revision : 0, merged);
  }
  // The saved document is shown before its marks leave pending: whoever sees nothing pending
  // sees what was saved. pending is read inside the update: markSeen adds to pending before it
  // touches current, so a mark made meanwhile either is in the pending read here or makes this
  // update run again (and stays pending below, being newer than what was saved).
  current_.update([&](const std::optional<ConversationReadDoc>&) -> std::optional<ConversationReadDoc> {
    return merged.mergedMarks(pending_.value());
  });
  pending_.update([&](const ReadMarks& now) {
    ReadMarks unsaved;
    for (const auto& [id, revision] : now) {
      const std::int64_t* stored = merged.seen.find(id);
      // If 7 was saved for a conversation and 9 is pending by now, 9 stays for the next save; a
      // pending 7 is dropped.
      if (stored == nullptr || revision > *stored) unsaved.put(id, revision);
    }
    return unsaved;
  });
}

}  // namespace vorla::chat

/*
 * Joins the account's access state with the list rows and asks the backend about rows whose stored
 * mark is missing or outdated. A new pair goes through handle, which either passes the rows to
 * readDue or empties the published map. readDue and originOf share read, which fetches the origin
 * records and merges the answer into the marks. The marks are reached through marksFor under the
 * mutex, while backend reads run outside it, so read checks the signed-in account again before it
 * writes.
 */
#include "shared/chat/conversation/agent_conversations_repo.hpp"

#include <algorithm>
#include <set>
#include <variant>

#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"

namespace vorla::chat {

AgentConversationsRepo::AgentConversationsRepo(std::shared_ptr<IConversationOriginRecords> records,
                                               platform::StateStream<account::AccountAccessStatePtr> access,
                                               std::shared_ptr<IConversationOriginStore> store)
    : records_(std::move(records)), access_(std::move(access)), store_(std::move(store)) {}

// Returns a copy, so the caller keeps one account id and space id through a slow read even if the
// access stream moves on.
std::optional<AgentConversationsRepo::Ready> AgentConversationsRepo::currentReady() const {
  const account::AccountAccessStatePtr state = access_.value();
  if (!state) return std::nullopt;
  if (const auto* ready = std::get_if<Ready>(state.get())) return *ready;
  return std::nullopt;
}

// Call with mutex_ held, since it changes cache_. A miss loads the account's marks, replaces the
// single cached entry and publishes the stored agents at once, before any backend read; a hit
// publishes nothing.
ConversationOriginMarks AgentConversationsRepo::marksFor(const std::string& accountId) {
  if (cache_ && cache_->first == accountId) return cache_->second;
  ConversationOriginMarks marks = store_->load(accountId);
  cache_.emplace(accountId, marks);
  origins_.set(marks.agents);
  return marks;
}

std::shared_ptr<platform::Job> AgentConversationsRepo::follow(
    platform::StateStream<platform::SharedVector<Row>> conversations, const platform::Scope& scope) {
  using Pair = std::pair<account::AccountAccessStatePtr, platform::SharedVector<Row>>;
  auto pairs = platform::combine(
      access_.asFlow(), conversations.asFlow(),
      [](const account::AccountAccessStatePtr& access, const platform::SharedVector<Row>& rows) {
        return Pair{access, rows};
      });
  return scope.launch([this, pairs = std::move(pairs)] {
    platform::collectLatest(pairs, [this](const Pair& pair) { handle(pair.first, pair.second); });
  });
}

void AgentConversationsRepo::handle(const account::AccountAccessStatePtr& access,
                                    const platform::SharedVector<Row>& rows) {
  const auto* ready = access ? std::get_if<Ready>(access.get()) : nullptr;
  if (ready != nullptr) {
    readDue(*ready, rows);
    return;
  }
  // The stored marks stay; only what is shown goes.
  mutex_.withLock([&] {
    cache_.reset();
    origins_.set({});
  });
}

void AgentConversationsRepo::readDue(const Ready& ready, const platform::SharedVector<Row>& rows) {
  // These pointers lead into rows, which the caller keeps alive until the reads below are done.
  std::vector<const Row*> due;
  mutex_.withLock([&] {
    const ConversationOriginMarks marks = marksFor(ready.accountId);
    for (const Row& row : rows) {
      if (row.isShared || marks.agents.contains(row.id)) continue;
      // A conversation checked at time T without origins is skipped while its row still says T; a
      // different time makes it due again.
      const std::string* checkedAt = marks.checked.find(row.id);
      if (checkedAt == nullptr || *checkedAt != row.lastActivityAt) due.push_back(&row);
    }
  });
  // Latest activity first, so a run cut short by a newer pair has already covered the most recent
  // conversations.
  std::stable_sort(due.begin(), due.end(),
                   [](const Row* a, const Row* b) { return a->lastActivityAt > b->lastActivityAt; });
  for (const Row* row : due) read(ready, row->id, row->lastActivityAt);
}

std::optional<std::string> AgentConversationsRepo::read(const Ready& ready, const std::string& conversationId,
                                                        const std::optional<std::string>& lastActivityAt) {
  std::vector<ConversationOrigin> origins;
  try {
    origins = records_->origins(ready.accountId, ready.personalSpaceId, conversationId);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    // A failure that is not an ordinary one leaves read and ends the loop in readDue as well.
    if (!platform::isOrdinaryFailure(failure)) throw;
    // Not known this time: the conversation stays due.
    return std::nullopt;
  }

  std::optional<std::string> found;
  if (!origins.empty()) {
    std::vector<std::string> linkIds;
    for (const ConversationOrigin& origin : origins) {
      if (const auto* agent = std::get_if<conversation_origin::Agent>(&origin)) {
        if (std::find(linkIds.begin(), linkIds.end(), agent->linkId) == linkIds.end()) {
          linkIds.push_back(agent->linkId);
        }
      }
    }
    // Repeated links count once: origins from links A and A give "A", while A and B, or no agent
    // origin at all, give the empty string.
    found = linkIds.size() == 1 ? linkIds.front() : std::string();
  }

  return mutex_.withLock([&]() -> std::optional<std::string> {
    // The account may have changed during the backend read; its answer must then reach neither the
    // marks nor the published map.
    const std::optional<Ready> current = currentReady();
    if (!current || current->accountId != ready.accountId) return std::nullopt;
    const ConversationOriginMarks before = marksFor(ready.accountId);
    ConversationOriginMarks after = before;
    if (found) {
      after.agents.put(conversationId, *found);
      // A known origin is final, so the time of an earlier empty check is no longer needed.
      after.checked.erase(conversationId);
    } else if (lastActivityAt) {
      after.checked.put(conversationId, *lastActivityAt);
    }
    // Equal marks skip the store write, as when originOf finds no origins and has no time to
    // record.
    if (!(after == before)) {
      cache_.emplace(ready.accountId, after);
      store_->save(ready.accountId, after);
    }
    origins_.set(after.agents);
    return found;
  });
}

std::optional<std::string> AgentConversationsRepo::originOf(const std::string& conversationId) {
  const std::optional<Ready> ready = currentReady();
  if (!ready) return std::nullopt;
  const ConversationOriginMarks marks = mutex_.withLock([&] { return marksFor(ready->accountId); });
  if (const std::string* linkId = marks.agents.find(conversationId)) return *linkId;
  // The row's activity is not compared here: an earlier empty check answers until readDue reads
  // the conversation again.
  if (marks.checked.contains(conversationId)) return std::nullopt;
  // Found without origins this way, the conversation stays unknown: it has no row time to keep.
  return read(*ready, conversationId, std::nullopt);
}

void AgentConversationsRepo::forget(const std::string& accountId) {
  mutex_.withLock([&] {
    store_->clear(accountId);
    // The published map belongs to the cached account, so clearing another account's marks leaves
    // it on show.
    if (cache_ && cache_->first == accountId) {
      cache_.reset();
      origins_.set({});
    }
  });
}

}  // namespace vorla::chat

#include "shared/space/space_conversations.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/core/errors.hpp"
#include "platform/text/whitespace.hpp"
#include "shared/space/conversation_records.hpp"
#include "shared/space/space_checks.hpp"
#include "shared/space/thread_turn_state.hpp"

namespace vorla::space {

namespace {

const std::string& familyOf(const ConversationHistoryAccess& access) {
  if (!access.familyId) throw platform::IllegalArgumentError("Required value was null.");
  return *access.familyId;
}

bool isAccessSpace(const ConversationHistoryAccess& access, const std::string& spaceId) {
  return spaceId == access.personalSpaceId || (access.familyId && spaceId == *access.familyId);
}

}  // namespace

SpaceConversations::SpaceConversations(std::shared_ptr<IConversationHistory> history,
                                       std::shared_ptr<ConversationMetadataStore> metadata,
                                       std::shared_ptr<ConversationDeletionStore> deletions,
                                       std::shared_ptr<SpaceRecordWriter> writer, ResolveAccess resolveAccess)
    : history_(std::move(history)),
      metadata_(std::move(metadata)),
      deletions_(std::move(deletions)),
      writer_(std::move(writer)),
      resolveAccess_(std::move(resolveAccess)) {}

SpaceConversationEntry SpaceConversations::entryOf(const ConversationHistoryAccess& access,
                                                   const ListedConversation& listed) {
  const runner::RunnerConversationSummary& summary = listed.summary;
  const ConversationMetadata& labels = listed.labels;
  const bool shared = std::holds_alternative<runner::RunnerAudienceFamily>(summary.audience.value);
  const std::string& expectedSpace = shared ? familyOf(access) : access.personalSpaceId;
  check(listed.spaceId == expectedSpace);

  const bool renamed = !platform::isBlank(labels.title);
  model::dto::ConversationListRow row;
  row.id = summary.conversationId;
  row.name = renamed ? labels.title : summary.title.value_or("");
  row.createdAt = summary.createdAtMs ? isoTextOf(*summary.createdAtMs) : "";
  row.lastActivityAt = summary.lastActivityAtMs ? isoTextOf(*summary.lastActivityAtMs) : "";
  if (labels.pinnedAtMs) row.pinnedAt = isoTextOf(*labels.pinnedAtMs);
  // The list repository sets it from the entry's `shared` when it shows the row.
  row.isShared = false;
  row.noteIds = labels.noteIds;
  row.revision = summary.revision;
  if (const auto& turn = summary.latestTurn) {
    row.turnState = threadTurnStateOf(turn->status);
    row.turnIsMine = turn->authorId == access.accountId;
    row.titleFollows = isPublishedOrAwaitingReview(turn->status);
  }
  return SpaceConversationEntry{std::move(row),        listed.spaceId,       shared, summary.title, renamed,
                                listed.recordRevision, listed.labelsRevision};
}

ConversationHistoryAccess SpaceConversations::access() { return resolveAccess_(); }

std::pair<ConversationHistoryAccess, SpaceConversationEntry> SpaceConversations::create(
    bool shared, std::int64_t nowMillis, const std::string& conversationId,
    const std::optional<ConversationHistoryAccess>& known) {
  const ConversationHistoryAccess access = shared && known && known->familyId ? *known : resolveAccess_();
  if (!access.familyId) {
    throw platform::IllegalArgumentError("Create or join a family before starting a conversation");
  }
  const std::string spaceId = shared ? *access.familyId : access.personalSpaceId;
  if (nowMillis < 1 || nowMillis > kMaxSafeInteger) throw platform::IllegalArgumentError();
  const PublicHistory root = newConversationRoot(
      access, conversationId,
      shared ? runner::RunnerConversationScope::FAMILY : runner::RunnerConversationScope::PERSONAL, nowMillis);
  const std::string text = platform::toJsonText(runner::encodeWire(root));
  platform::Bytes plaintext(text.begin(), text.end());
  writer_->put(access.accountId,
               SpaceRecordAddress{spaceId, conversationId, SpaceRecordKind::CONVERSATION, std::nullopt}, 0, plaintext);

  model::dto::ConversationListRow row;
  row.id = conversationId;
  row.createdAt = isoTextOf(nowMillis);
  row.lastActivityAt = row.createdAt;
  SpaceConversationEntry entry{std::move(row), spaceId, shared, std::nullopt, std::nullopt, 1, std::nullopt};
  return {access, std::move(entry)};
}

ConversationDeleteReceipt SpaceConversations::deleteConversation(const std::string& conversationId) {
  return deletions_->deleteConversation(conversationId);
}

void SpaceConversations::undo(const ConversationDeleteReceipt& receipt) { deletions_->undo(receipt); }

SpaceConversationDirectory SpaceConversations::list() {
  ConversationListing listing = history_->listConversations();
  std::vector<SpaceConversationEntry> entries;
  entries.reserve(listing.conversations.size());
  std::unordered_set<std::string> seen;
  for (const auto& listed : listing.conversations) {
    entries.push_back(entryOf(listing.access, listed));
    check(seen.insert(entries.back().row.id).second);
  }
  return SpaceConversationDirectory{std::move(listing.access), std::move(entries), listing.familyHeld};
}

std::vector<SpaceConversationEntry> SpaceConversations::entries(const ConversationHistoryAccess& access,
                                                                const std::string& spaceId,
                                                                const std::vector<std::string>& conversationIds) {
  if (!isAccessSpace(access, spaceId)) throw platform::IllegalArgumentError();
  const std::vector<ListedConversation> answer = history_->listConversations(access, spaceId, conversationIds);
  const std::unordered_set<std::string> asked(conversationIds.begin(), conversationIds.end());
  std::unordered_set<std::string> seen;
  std::vector<SpaceConversationEntry> out;
  out.reserve(answer.size());
  for (const auto& listed : answer) {
    SpaceConversationEntry entry = entryOf(access, listed);
    check(entry.spaceId == spaceId && asked.count(entry.row.id) == 1 && seen.insert(entry.row.id).second);
    out.push_back(std::move(entry));
  }
  return out;
}

std::map<std::string, RevisedLabels> SpaceConversations::labels(const ConversationHistoryAccess& access,
                                                                const std::string& spaceId,
                                                                const std::vector<std::string>& conversationIds) {
  if (!isAccessSpace(access, spaceId)) throw platform::IllegalArgumentError();
  return metadata_->readAll(access.accountId, spaceId, conversationIds);
}

void SpaceConversations::requireCurrent(const ConversationHistoryAccess& access) { check(resolveAccess_() == access); }

void SpaceConversations::checkScope(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry) {
  requireCurrent(access);
  const std::string& expectedSpace = entry.shared ? familyOf(access) : access.personalSpaceId;
  check(entry.spaceId == expectedSpace);
}

void SpaceConversations::rename(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry,
                                const std::string& name) {
  checkScope(access, entry);
  metadata_->rename(access.accountId, entry.spaceId, entry.row.id, name);
  // The write stands; the caller learns that the account changed while it was made.
  requireCurrent(access);
}

void SpaceConversations::pin(const ConversationHistoryAccess& access, const SpaceConversationEntry& entry,
                             std::optional<std::int64_t> pinnedAtMs) {
  checkScope(access, entry);
  metadata_->pin(access.accountId, entry.spaceId, entry.row.id, pinnedAtMs);
  requireCurrent(access);
}

void SpaceConversations::finalizeExpired(const ConversationHistoryAccess& access) {
  requireCurrent(access);
  deletions_->finalizeExpired(access.accountId, access.personalSpaceId);
  if (access.familyId) deletions_->finalizeExpired(access.accountId, *access.familyId);
  requireCurrent(access);
}

}  // namespace vorla::space

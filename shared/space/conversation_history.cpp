/*
 * Turns encrypted space records into conversation pages, listings and the rewritten root of a
 * deletion. A page is built inside one opening of the conversation: the root is decoded first,
 * because its message ids decide which records are read and at which position each is judged.
 * Listings collect ids per space, then read roots and labels in chunks and join them by
 * conversation id. A deletion looks for the root in the spaces of the access and compares the
 * access again before handing over the result. These paths validate the access before decoding and
 * share decodeRoot, so one set of root rules holds for them.
 */
#include "shared/space/conversation_history.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "platform/async/scope.hpp"
#include "platform/bytes/hex.hpp"
#include "platform/bytes/secure_memory.hpp"
#include "platform/core/errors.hpp"
#include "shared/model/uuid.hpp"
#include "shared/runner/reply_content.hpp"
#include "shared/space/conversation_acceptance.hpp"
#include "shared/space/conversation_metadata_store.hpp"
#include "shared/space/space_checks.hpp"

namespace vorla::space {

namespace {

using runner::RunnerTurnStatus;

// Digits and hyphens only, so this id has a single spelling and a plain text comparison finds it.
constexpr std::string_view kNilUuid = "00000000-0000-0000-0000-000000000000";

// A canonical identifier other than the all-zero one, else "Failed requirement.".
void requireCanonicalId(std::string_view id) {
  if (!model::isInCanonicalForm(id) || id == kNilUuid) throw platform::IllegalArgumentError();
}

// One or two ids, the personal space first. requireValidAccess has already ruled out that both are
// the same, so callers do not visit a space twice.
std::vector<std::string> spaceIdsOf(const ConversationHistoryAccess& access) {
  std::vector<std::string> spaces{access.personalSpaceId};
  if (access.familyId) spaces.push_back(*access.familyId);
  return spaces;
}

// Handed to the acceptance rules as a callback. It returns nothing, so an exception out of render
// is the one way it can refuse a reply's text or events.
void renderReply(const std::string& text, const std::optional<std::string>& eventsJson, bool allowEmptyText) {
  runner::RunnerReplyContent::render(text, eventsJson, allowEmptyText);
}

// Consecutive slices in the original order: 250 ids with size 100 give slices of 100, 100 and 50.
// An empty list gives no slice, hence no read. The size must be above zero, otherwise the loop
// would not advance.
template <class T>
std::vector<std::vector<T>> chunksOf(const std::vector<T>& values, std::size_t size) {
  std::vector<std::vector<T>> chunks;
  for (std::size_t from = 0; from < values.size(); from += size) {
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(from);
    // The minimum keeps the end iterator inside the vector: at position 200 of 250 it takes 50
    // values, not 100.
    chunks.emplace_back(begin, begin + static_cast<std::ptrdiff_t>(std::min(size, values.size() - from)));
  }
  return chunks;
}

}  // namespace

// The two access functions are kept and called again for each listing or deletion, so a later
// request works with the access of its own time. A page takes its access from the opened
// conversation instead.
ConversationHistory::ConversationHistory(std::shared_ptr<SpaceRecordReader> records,
                                         std::shared_ptr<encryption::ICryptoBox> crypto, ListAccessProvider listAccess,
                                         AccessProvider access)
    : records_(std::move(records)),
      crypto_(std::move(crypto)),
      listAccess_(std::move(listAccess)),
      access_(std::move(access)) {}

void ConversationHistory::requireValidAccess(const ConversationHistoryAccess& access) {
  requireCanonicalId(access.accountId);
  requireCanonicalId(access.personalSpaceId);
  if (access.familyId) requireCanonicalId(*access.familyId);
  // Compares a string with an optional: without a family the optional is empty, counts as
  // different and passes. If both were one space, a listing would read it twice and fail on the
  // repeated ids.
  check(access.personalSpaceId != access.familyId);
}

PublicHistory ConversationHistory::decodeRoot(const ConversationHistoryAccess& access,
                                              const SpaceRecordMetadata& record,
                                              const platform::Bytes& plaintext) const {
  return acceptRoot(access, record, plaintext);
}

// ---- pages ----

ConversationHistoryPage ConversationHistory::page(const std::string& conversationId,
                                                  std::optional<std::int32_t> beforeMessage) {
  requireCanonicalId(conversationId);
  if (beforeMessage && *beforeMessage < 0) throw platform::IllegalArgumentError();
  // The private record's id depends on the account as well as the conversation. No access is known
  // at this point, so the derivation is passed on as a function that takes the account.
  const auto privateObjectId = [&](const std::string& accountId) {
    return privateRecordObjectId(*crypto_, conversationId, accountId);
  };
  // An empty result leads to a new opening, with the root decoded afresh, so ids from an earlier
  // attempt are not mixed with newer records. Exceptions are not caught here: a record that breaks
  // a rule ends the request at the first attempt.
  for (int attempt = 0; attempt < PAGE_ATTEMPTS; ++attempt) {
    std::optional<ConversationHistoryPage> page = records_->openConversation(
        conversationId, privateObjectId,
        [&](OpenedConversation& opened) { return openPage(conversationId, beforeMessage, opened); });
    if (page) return std::move(*page);
  }
  throw platform::IllegalStateError("Conversation changed during history read");
}

// Builds the page from a single opening. The steps depend on each other: the root gives the range,
// the range gives the records, the decoded messages feed the Accept check, and the snapshot is
// filled last. nullopt asks page for another attempt.
std::optional<ConversationHistoryPage> ConversationHistory::openPage(const std::string& conversationId,
                                                                     std::optional<std::int32_t> beforeMessage,
                                                                     OpenedConversation& opened) const {
  const ConversationHistoryAccess& access = opened.access();
  requireValidAccess(access);
  const PublicHistory root = opened.decrypt(
      opened.root(), [&](const SpaceRecordMetadata& m, const platform::Bytes& p) { return decodeRoot(access, m, p); });
  const auto total = static_cast<std::int32_t>(root.messageIds.size());
  const std::int32_t end = beforeMessage.value_or(total);
  // This bound can be tested only now that the root has given the number of messages. It keeps the
  // iterators below inside messageIds; page has already refused negative positions.
  if (end > total) throw platform::IllegalArgumentError();
  const bool carried = opened.messages().has_value();
  // With 120 messages and no beforeMessage the page covers positions 70 to 119; beforeMessage 70
  // then gives 20 to 69, and beforeMessage 20 gives the first 20. When the opening carried the
  // messages the page starts at 0 whatever its length, so beforeMessage 70 gives 0 to 69.
  const std::int32_t start = carried ? 0 : std::max(0, end - PAGE_SIZE);
  const std::vector<std::string> pageIds(root.messageIds.begin() + start, root.messageIds.begin() + end);

  std::vector<EncryptedSpaceRecord> records;
  // A conversation without messages, or beforeMessage 0, leaves nothing to read and still yields a
  // page with the root's data.
  if (!pageIds.empty()) {
    if (carried) {
      for (const auto& id : pageIds) {
        const auto& messages = *opened.messages();
        // Looked up by id so that records follows the order of the root's list; the order in which
        // the opening carried them does not matter. A missing one fails the request here instead
        // of starting another attempt.
        auto found = std::find_if(messages.begin(), messages.end(), [&](const auto& r) { return r.objectId == id; });
        if (found == messages.end()) throw platform::IllegalArgumentError("Required value was null.");
        records.push_back(*found);
      }
    } else {
      std::optional<std::vector<EncryptedSpaceRecord>> fetched = opened.messagesByIds(pageIds);
      // A message record vanished: the conversation changed under the read.
      if (!fetched) return std::nullopt;
      records = std::move(*fetched);
    }
  }

  std::vector<runner::RunnerMessage> messages;
  messages.reserve(records.size());
  // The index gives each record its position in the conversation, so records must be in the order
  // of pageIds. messages keeps the same order, which checkAccepts needs to pair messages[i] with
  // records[i].
  for (std::size_t index = 0; index < records.size(); ++index) {
    messages.push_back(opened.decrypt(records[index], [&](const SpaceRecordMetadata& m, const platform::Bytes& p) {
      return decodeMessage(root, start, static_cast<std::int32_t>(index), m, p);
    }));
  }
  // The proof covers the family id, so it is asked for only when the audience is the family. It
  // runs before the latest turn is read, and a failure ends the page.
  if (std::holds_alternative<runner::RunnerAudienceFamily>(root.audience.value)) {
    checkAccepts(opened, root, messages, records);
  }
  std::optional<runner::RunnerTurnView> latest = latestTurnView(opened, root);

  runner::RunnerSnapshot snapshot;
  snapshot.conversationId = conversationId;
  snapshot.audience = root.audience;
  snapshot.revision = root.revision;
  snapshot.messageOffset = start;
  snapshot.nextMessageOffset = end;
  // Speaks of messages after this page, not before it: with 120 messages a page ending at 70 has
  // more, while the newest page has none even if it starts at 70. Older messages exist when
  // messageOffset is above 0.
  snapshot.hasMore = end < total;
  snapshot.messages = std::move(messages);
  for (const auto& [turnId, turn] : root.turns) snapshot.turns.push_back(summary(turnId, turn));
  snapshot.createdAtMs = root.createdAtMs;
  snapshot.lastActivityAtMs = root.lastActivityAtMs;

  // Two revisions leave here: the snapshot has the one from the decoded root, the last field the
  // one of the root record itself.
  return ConversationHistoryPage{access,     std::move(snapshot),   pageIds, total, std::move(latest),
                                 root.title, opened.root().revision};
}

// The index counts within the page, but the acceptance rules take a position in the whole
// conversation: start 70 and index 3 give position 73.
runner::RunnerMessage ConversationHistory::decodeMessage(const PublicHistory& root, std::int32_t start,
                                                         std::int32_t index, const SpaceRecordMetadata& record,
                                                         const platform::Bytes& plaintext) const {
  return acceptMessage(*crypto_, root, start + index, record, plaintext, renderReply);
}

// Rebuilds, for each assistant message, the subject its Accept has to cover: family, conversation,
// turn, author and reply digest. messages and records must run in parallel, since the proof of
// messages[i] is checked with the fetch time of records[i]. Messages that are not from the
// assistant are skipped.
void ConversationHistory::checkAccepts(OpenedConversation& opened, const PublicHistory& root,
                                       const std::vector<runner::RunnerMessage>& messages,
                                       const std::vector<EncryptedSpaceRecord>& records) const {
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const runner::RunnerMessage& message = messages[i];
    if (!message.assistant) continue;
    if (!message.accept) throw platform::IllegalStateError("Shared reply without the asker's Accept");
    // Computed from the decoded text and events, not taken from the record, so an Accept given for
    // a different reply does not match. The hex form is turned back into bytes for the subject.
    const std::string digest = runner::RunnerReplyContent::draftSha256(*crypto_, message.text, message.eventsJson);
    const encryption::AcceptSubject subject{
        encryption::ListBytes(model::uuidToBytes(root.familyId)), encryption::ListBytes(model::uuidToBytes(root.id)),
        encryption::ListBytes(model::uuidToBytes(message.turnId)),
        encryption::ListBytes(model::uuidToBytes(message.authorId)), encryption::ListBytes(platform::fromHex(digest))};
    records_->signatureChecks().verifyAcceptProof(opened.access().accountId, subject, message.accept->proof(),
                                                  opened.fetchedAt(records[i]));
  }
}

// Gives id, author, status and revision to any reader of the conversation, and adds the draft only
// for the turn's author. A root without turns gives nullopt.
std::optional<runner::RunnerTurnView> ConversationHistory::latestTurnView(OpenedConversation& opened,
                                                                          const PublicHistory& root) const {
  const std::optional<runner::RunnerTurnSummary> latest = latestTurn(root);
  if (!latest) return std::nullopt;
  runner::RunnerTurnView view;
  view.id = latest->id;
  view.authorId = latest->authorId;
  view.status = latest->status;
  view.revision = latest->revision;
  // Leaving here means that for another member, or for a turn that is not awaiting review, the
  // private record is neither requested nor decrypted.
  if (latest->authorId != opened.access().accountId || latest->status != RunnerTurnStatus::AWAITING_REVIEW) {
    return view;
  }
  std::optional<EncryptedSpaceRecord> privateRecord = opened.privateRecord();
  // A missing private record alone is no reason for another read; it is fetched by id only when
  // the opening reports that it was omitted. If it is still missing, the view goes out without a
  // draft.
  if (!privateRecord && opened.privateOmitted()) privateRecord = opened.privateById();
  if (!privateRecord) return view;
  return withReviewDraft(opened, root, std::move(view), *privateRecord);
}

// Completes the view by what the private record holds: a found draft fills text, digest and
// events, a held-back one only sets the flag, and any other outcome leaves the view as it came.
runner::RunnerTurnView ConversationHistory::withReviewDraft(OpenedConversation& opened, const PublicHistory& root,
                                                            runner::RunnerTurnView view,
                                                            const EncryptedSpaceRecord& privateRecord) const {
  // The same digest function that checkAccepts applies to shared replies, so a draft and its later
  // reply are measured alike.
  const DraftDigest digest = [this](const std::string& text, const std::optional<std::string>& eventsJson) {
    return runner::RunnerReplyContent::draftSha256(*crypto_, text, eventsJson);
  };
  PrivateDraft draft = opened.decrypt(privateRecord, [&](const SpaceRecordMetadata& m, const platform::Bytes& p) {
    return acceptPrivateRecord(opened.access(), root, view.id, m, p, renderReply, digest);
  });
  if (auto* found = std::get_if<private_draft::Found>(&draft)) {
    view.privateDraft = std::move(found->text);
    view.draftSha256 = std::move(found->digest);
    view.privateEventsJson = std::move(found->eventsJson);
  } else if (std::holds_alternative<private_draft::HeldBack>(draft)) {
    view.draftHeldBack = true;
  }
  return view;
}

// ---- listings ----

ConversationListing ConversationHistory::listConversations() {
  const ConversationListAccess listAccess = listAccess_ ? listAccess_() : ConversationListAccess{access_(), false};
  const ConversationHistoryAccess& access = listAccess.access;
  requireValidAccess(access);
  const std::vector<std::string> spaces =
      listAccess.familyHeld ? std::vector<std::string>{access.personalSpaceId} : spaceIdsOf(access);

  // Sized before the tasks start, so each task writes to its own slot without a lock and the
  // vector does not move. The merge below relies on withChildScope returning only after its tasks
  // have finished.
  std::vector<std::vector<ListedConversation>> perSpace(spaces.size());
  platform::withChildScope([&](platform::Scope& scope) {
    for (std::size_t i = 0; i < spaces.size(); ++i) {
      // The index is captured by value because the loop variable changes while the tasks run.
      scope.launch([&, i] { perSpace[i] = listSpace(access, spaces[i]); });
    }
  });
  std::vector<ListedConversation> conversations;
  for (auto& listed : perSpace) {
    std::move(listed.begin(), listed.end(), std::back_inserter(conversations));
  }
  std::unordered_set<std::string> seen;
  // A repeated id fails the whole listing instead of being dropped, since nothing here could
  // decide which of the two entries is right.
  for (const auto& listed : conversations) check(seen.insert(listed.summary.conversationId).second);
  std::stable_sort(conversations.begin(), conversations.end(),
                   [](const auto& a, const auto& b) { return a.summary.conversationId < b.summary.conversationId; });
  // Reported as held only when there is a family to leave out: familyHeld without a familyId gives
  // false.
  return ConversationListing{access, std::move(conversations), listAccess.familyHeld && access.familyId.has_value()};
}

std::vector<ListedConversation> ConversationHistory::listConversations(
    const ConversationHistoryAccess& access, const std::string& spaceId,
    const std::vector<std::string>& conversationIds) {
  requireValidAccess(access);
  const std::vector<std::string> spaces = spaceIdsOf(access);
  if (std::find(spaces.begin(), spaces.end(), spaceId) == spaces.end()) throw platform::IllegalArgumentError();
  for (const auto& id : conversationIds) requireCanonicalId(id);
  // Keeps the first occurrence: a, b, a becomes a, b. Otherwise a repeated id could fall into two
  // chunks and be listed twice.
  std::vector<std::string> distinct;
  std::unordered_set<std::string> seen;
  for (const auto& id : conversationIds) {
    if (seen.insert(id).second) distinct.push_back(id);
  }
  std::vector<ListedConversation> out;
  for (const auto& chunk : chunksOf(distinct, LIST_CHUNK)) {
    std::vector<ListedConversation> listed = listChunk(access, spaceId, chunk);
    std::move(listed.begin(), listed.end(), std::back_inserter(out));
  }
  return out;
}

// Gathers the ids of the space first and reads the contents afterwards, so a chunk is not tied to
// the size of a directory page.
std::vector<ListedConversation> ConversationHistory::listSpace(const ConversationHistoryAccess& access,
                                                               const std::string& spaceId) {
  std::vector<std::string> ids;
  std::optional<std::string> cursor;
  // An empty cursor means the beginning on the first call and the end afterwards, so the test has
  // to come after the read.
  do {
    SpaceRecordDirectory page = records_->listIds(access.accountId, spaceId, SpaceRecordKind::CONVERSATION, cursor);
    for (const auto& record : page.records) ids.push_back(record.objectId);
    cursor = std::move(page.nextAfter);
  } while (cursor);
  std::vector<ListedConversation> out;
  for (const auto& chunk : chunksOf(ids, LIST_CHUNK)) {
    std::vector<ListedConversation> listed = listChunk(access, spaceId, chunk);
    std::move(listed.begin(), listed.end(), std::back_inserter(out));
  }
  return out;
}

// Joins two reads by conversation id. The roots lead: labels without a root are dropped, and a
// root without labels gets default ones.
std::vector<ListedConversation> ConversationHistory::listChunk(const ConversationHistoryAccess& access,
                                                               const std::string& spaceId,
                                                               const std::vector<std::string>& conversationIds) {
  using Root = std::pair<SpaceRecordMetadata, PublicHistory>;
  using Labels = std::pair<ConversationMetadata, std::int64_t>;

  // A label record's object id is derived and does not show its conversation. This map leads back
  // to it, so that the record's parent can be checked.
  std::unordered_map<std::string, std::string> conversationOfLabels;
  std::vector<std::string> labelIds;
  for (const auto& id : conversationIds) {
    std::string labelId = ConversationMetadataStore::labelsObjectId(*crypto_, id, spaceId);
    conversationOfLabels.emplace(labelId, id);
    labelIds.push_back(std::move(labelId));
  }

  std::vector<Root> roots;
  std::vector<Labels> labels;
  // Each task fills its own vector, and the shared map is only read while they run.
  platform::withChildScope([&](platform::Scope& scope) {
    scope.launch([&] {
      roots = records_->readByIds(access.accountId, spaceId, SpaceRecordKind::CONVERSATION, conversationIds,
                                  std::nullopt, [&](const SpaceRecordMetadata& m, const platform::Bytes& p) {
                                    return Root{m, decodeRoot(access, m, p)};
                                  });
    });
    scope.launch([&] {
      labels = records_->readByIds(access.accountId, spaceId, SpaceRecordKind::CONVERSATION_METADATA, labelIds,
                                   std::nullopt, [&](const SpaceRecordMetadata& m, const platform::Bytes& p) {
                                     // A record without a parent fails too. readLabels then
                                     // compares the content with the parent, which ties object id,
                                     // parent and content to one conversation.
                                     check(m.parentId == conversationOfLabels.at(m.objectId));
                                     return Labels{ConversationMetadataStore::readLabels(m, p).labels, m.revision};
                                   });
    });
  });

  std::unordered_map<std::string, Labels> labelsByConversation;
  for (auto& entry : labels) {
    // Copied out first, because the entry itself is moved in the next statement.
    std::string conversationId = entry.first.conversationId;
    labelsByConversation.insert_or_assign(std::move(conversationId), std::move(entry));
  }
  std::vector<ListedConversation> out;
  out.reserve(roots.size());
  for (auto& [metadata, root] : roots) {
    runner::RunnerConversationSummary summary;
    summary.conversationId = root.id;
    summary.audience = root.audience;
    summary.revision = root.revision;
    summary.latestTurn = latestTurn(root);
    summary.createdAtMs = root.createdAtMs;
    summary.lastActivityAtMs = root.lastActivityAtMs;
    summary.title = root.title;
    ListedConversation listed{std::move(summary), spaceId, metadata.revision, ConversationMetadata{}, std::nullopt};
    if (auto found = labelsByConversation.find(root.id); found != labelsByConversation.end()) {
      listed.labels = found->second.first;
      listed.labelsRevision = found->second.second;
    } else {
      // labelsRevision stays empty here, which tells a conversation without a labels record from
      // one whose stored labels are blank.
      listed.labels = ConversationMetadata{.conversationId = root.id};
    }
    out.push_back(std::move(listed));
  }
  return out;
}

// ---- deletion ----

PreparedConversationDeletion ConversationHistory::prepareDeletion(const std::string& conversationId) {
  requireCanonicalId(conversationId);
  const ConversationHistoryAccess access = access_();
  requireValidAccess(access);
  LocatedRoot located = locate(access, conversationId);
  PreparedConversationDeletion prepared =
      prepareConversationDeletion(access, std::move(located.metadata), located.root, located.json);
  // An account, personal space or family that changed meanwhile ends the preparation.
  try {
    check(access_() == access);
  } catch (...) {
    // The plaintext becomes the caller's to wipe only on return, so a failure has to wipe it here.
    // That includes an exception from access_ itself, not just a changed access.
    platform::wipe(prepared.plaintext);
    throw;
  }
  return prepared;
}

// Reads each space even after a hit, so that an id present in two spaces is noticed. Zero and two
// hits both fail the check at the end.
ConversationHistory::LocatedRoot ConversationHistory::locate(const ConversationHistoryAccess& access,
                                                             const std::string& conversationId) {
  std::vector<LocatedRoot> found;
  for (const auto& spaceId : spaceIdsOf(access)) {
    std::optional<LocatedRoot> located = records_->readCurrent(
        access.accountId, spaceId, conversationId, [&](const SpaceRecordMetadata& m, const platform::Bytes& p) {
          PublicHistory root = decodeRoot(access, m, p);
          // The same plaintext is kept in a second form: the typed root serves the rules, while
          // the ordered JSON retains the keys and their order for the rewrite. It is parsed after
          // decodeRoot, so only an accepted root gets this far.
          platform::OrderedJson json = parseConversationBody(p);
          if (!json.is_object()) throw platform::IllegalArgumentError("Element is not a JsonObject");
          return LocatedRoot{m, std::move(root), std::move(json)};
        });
    if (located) found.push_back(std::move(*located));
  }
  check(found.size() == 1);
  return std::move(found.front());
}

}  // namespace vorla::space

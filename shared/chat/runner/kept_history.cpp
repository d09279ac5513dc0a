/*
 * Turns a kept conversation page into chat rows while the account's access is still unevaluated,
 * notes root record writes made by this device, and joins reply rows with their saved feedback.
 * The three classes share no state with each other. Kept rows pass through a chain of lookups
 * (access state, held account, kept owner, cached page), and a gap at any step means no rows.
 * Feedback lives in one observable map: loading replaces it, decorating reads it, and saving
 * replaces it only once the store and the owner check have both passed.
 */
#include "shared/chat/runner/kept_history.hpp"

#include "platform/async/job.hpp"
#include "platform/async/operators.hpp"
#include "platform/core/errors.hpp"
#include "shared/chat/runner/runner_chat_rules.hpp"
#include "shared/inference/catalogue/model_variant.hpp"

namespace vorla::chat {
namespace {

// An access that is unavailable for another reason does not count, so kept rows are not shown for
// it.
bool isNotEvaluated(const model::AccountAccessState& state) {
  const auto* unavailable = std::get_if<model::account_access::Unavailable>(&state);
  return unavailable && unavailable->reason == model::AccountAccessUnavailableReason::NOT_EVALUATED;
}

// A null state counts as not ready.
bool isReady(const account::AccountAccessStatePtr& state) {
  return state && std::holds_alternative<model::account_access::SpaceReady>(*state);
}

}  // namespace

// The flow at the end is built from the members `isOnline_` and `accessState_`, not from `k`,
// whose fields are already moved from by then. Both members must therefore stay declared before
// `canReadHistory_`.
KeptHistory::KeptHistory(Collaborators k)
    : accessState_(std::move(k.accessState)),
      keptOwner_(std::move(k.keptOwner)),
      isOnline_(std::move(k.isOnline)),
      heldAccount_(std::move(k.heldAccount)),
      conversationCache_(std::move(k.conversationCache)),
      crypto_(std::move(k.crypto)),
      knownName_(std::move(k.knownName)),
      captureException_(std::move(k.captureException)),
      knownCapability_(std::move(k.knownCapability)),
      canReadHistory_(platform::combineDistinct(
          isOnline_.asFlow(), accessState_.asFlow(),
          [](bool online, const account::AccountAccessStatePtr& access) { return online && isReady(access); })) {}

UnreadHistory KeptHistory::unreadHistory(const std::string& conversationId) {
  auto messages = keptMessages(conversationId);
  // A kept page that yields no rows is treated like no page at all, so the caller gets Failed or
  // Offline instead of an empty conversation.
  if (messages && !messages->empty()) return unread_history::Kept{std::move(*messages)};
  if (isOnline_.value()) return unread_history::Failed{};
  return unread_history::Offline{};
}

std::optional<std::vector<model::ChatMessage>> KeptHistory::keptMessages(const std::string& conversationId) {
  const auto access = accessState_.value();
  if (!access || !isNotEvaluated(*access)) return std::nullopt;
  // Remembered for the whole read: the error handler below compares it with the account held at
  // that later moment.
  const auto account = heldAccount_();
  if (!account) return std::nullopt;
  try {
    const auto kept = keptOwner_(*account);
    if (!kept) return std::nullopt;
    const auto* owner = std::get_if<model::account_access::SpaceReady>(&*kept);
    // Thrown inside the try block, so it takes the same path through the handlers below as a
    // failure of the cache.
    if (!owner) throw platform::IllegalStateError("The kept identity is not a ready account");
    const auto page = conversationCache_->keptPage(*owner, conversationId);
    if (!page) return std::nullopt;
    const RunnerChatRows rows(page->access, crypto_, knownName_, knownCapability_);
    // No finish reason is known for any turn here, so the lookup answers each one with nothing.
    return historyRows(*page, rows, *crypto_, [](const std::string&) { return std::nullopt; });
  } catch (const platform::CancellationError&) {
    // Only the cancellation of the current job is passed on. One that reaches this point from
    // other work counts as nothing kept.
    if (platform::isCurrentJobCancelled()) throw;
    return std::nullopt;
  } catch (const std::exception&) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    // When the account changed during the read, the failure is swallowed without a report, because
    // it concerns an account that is no longer held.
    if (heldAccount_() == account && captureException_) captureException_(std::current_exception());
    return std::nullopt;
  }
}

void OwnRootWrites::record(const space::ConversationHistoryPage& page, std::optional<std::int64_t> rootRevision) {
  if (!rootRevision) return;
  std::string spaceId;
  if (isFamily(page.snapshot.audience)) {
    if (!access_.familyId) return;
    spaceId = *access_.familyId;
  } else {
    spaceId = access_.personalSpaceId;
  }
  // Revision 5 is noted with 4 as the one before it. Revision 1 would give 0, which is below the
  // first revision, so it is noted with none.
  const std::int64_t before = *rootRevision - 1;
  noteOwnWrite_(space::OwnRootWrite{spaceId, page.snapshot.conversationId,
                                    before >= 1 ? std::optional(before) : std::nullopt, *rootRevision});
}

ReplyFeedback::ReplyFeedback(std::shared_ptr<space::IConversationHistory> history,
                             space::ConversationHistoryAccess access, std::function<void()> requireOwner)
    : history_(std::move(history)), access_(std::move(access)), requireOwner_(std::move(requireOwner)) {}

// An ordinary failure replaces the map with an empty one, so feedback of a conversation loaded
// earlier does not linger. A cancellation or a failure that is not ordinary leaves the map as it
// was.
void ReplyFeedback::loadResponseFeedback(const std::string& conversationId) {
  space::ResponseFeedbackMap loaded;
  try {
    loaded = history_->responseFeedback(access_, conversationId);
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception&) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    loaded = {};
  }
  saved_.set(std::move(loaded));
}

std::vector<model::ChatMessage> ReplyFeedback::withGenerationMetadata(
    const std::vector<model::ChatMessage>& rows) const {
  // Read once, so that all rows are decorated from the same map even if it is replaced meanwhile.
  const auto saved = saved_.value();
  std::vector<model::ChatMessage> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(isSettledReply(row) ? decoratedReply(row, saved) : row);
  return out;
}

std::shared_ptr<const model::ChatMessage> ReplyFeedback::withGenerationMetadata(
    const std::shared_ptr<const model::ChatMessage>& row, const space::ResponseFeedbackMap& saved) {
  if (!isSettledReply(*row)) return row;
  auto decorated = decoratedReply(*row, saved);
  // Handing back the same pointer lets callers that hold rows by pointer see that nothing changed.
  // A row without metadata is always replaced.
  if (row->generationMetadata && decorated == *row) return row;
  return std::make_shared<const model::ChatMessage>(std::move(decorated));
}

// Without saved feedback the generation id is empty, and `save` refuses a message that carries an
// empty one. The model facts come from one fixed variant, not from the row.
model::ChatMessage ReplyFeedback::decoratedReply(const model::ChatMessage& row, const space::ResponseFeedbackMap& saved) {
  const auto& variant = inference::ModelVariant::TINFOIL_DEEPSEEK();
  const space::SavedResponseFeedback* feedback = saved.find(row.id);
  model::GenerationMetadata metadata;
  metadata.generationId = feedback ? feedback->generationId : "";
  metadata.modelId = variant.id;
  metadata.modelDisplayName = variant.displayName;
  metadata.modelRevision = variant.repositoryRevision();
  metadata.runtimeProviderId = variant.providerId;
  metadata.backend = "hosted_runner";
  metadata.responseStyle = "hosted_runner";
  metadata.thinkingEnabled = true;
  for (const auto& block : row.contentBlocks) {
    const auto* tool = std::get_if<model::content_block::ToolUse>(&block);
    // Each tool is listed once, in order of first use: blocks using a, b and a again give a, b.
    if (tool && std::find(metadata.usedTools.begin(), metadata.usedTools.end(), tool->toolName) ==
                    metadata.usedTools.end()) {
      metadata.usedTools.push_back(tool->toolName);
    }
  }
  if (feedback) {
    metadata.outputTokens = feedback->outputTokens;
    metadata.timeToFirstTokenMs = feedback->timeToFirstTokenMs;
    metadata.tokensPerSecond = feedback->tokensPerSecond;
  }
  metadata.generatedAt = row.timestamp;
  // A settled reply without a recorded reason counts as completed. `stoppedEarly` is derived from
  // this value, so it must be set after it.
  metadata.finishReason = row.replyFinishReason.value_or(model::GenerationFinishReason::COMPLETED);
  metadata.stoppedEarly = metadata.finishReason == model::GenerationFinishReason::MANUAL_STOP;
  metadata.backfilled = false;
  metadata.sessionId = metadata.generationId;
  metadata.systemPromptVersion = "hosted_runner";
  model::ChatMessage decorated = row;
  decorated.generationMetadata = std::move(metadata);
  // Saved feedback is the only source here: a rating or report already on the row is cleared when
  // the map has none.
  decorated.humanRating = feedback ? feedback->rating : std::nullopt;
  decorated.responseReport = feedback ? feedback->report : std::nullopt;
  return decorated;
}

// Both checks come before anything is stored. The rating and report are taken from the message as
// they are, so an absent one removes what was saved before. The figures are merged one by one with
// the earlier entry.
void ReplyFeedback::save(const std::string& conversationId, const model::ChatMessage& message,
                         const MetricsLookup& metrics) {
  if (!message.generationMetadata) throw platform::IllegalStateError("A rated reply carries its generation metadata");
  if (message.generationMetadata->generationId.empty()) {
    throw platform::IllegalStateError("A rated reply carries its generation id");
  }
  const auto current = saved_.value();
  const space::SavedResponseFeedback* earlier = current.find(message.id);
  const auto figures = metrics ? metrics() : std::nullopt;
  space::SavedResponseFeedback feedback{message.generationMetadata->generationId, message.humanRating,
                                        message.responseReport, std::nullopt, std::nullopt, std::nullopt};
  // A figure saved earlier wins over a new one: with 420 ms saved and 380 ms measured now, 420
  // stays. Rating a reply again thus does not alter its timing.
  feedback.timeToFirstTokenMs =
      earlier && earlier->timeToFirstTokenMs ? earlier->timeToFirstTokenMs : (figures ? figures->firstTextMs : std::nullopt);
  if (earlier && earlier->outputTokens) {
    feedback.outputTokens = earlier->outputTokens;
  } else if (figures && figures->completionTokens) {
    // Narrowed as the stored record keeps it: a count past 32 bits wraps.
    feedback.outputTokens = static_cast<std::int32_t>(*figures->completionTokens);
  }
  feedback.tokensPerSecond =
      earlier && earlier->tokensPerSecond ? earlier->tokensPerSecond : (figures ? figures->tokensPerSecond : std::nullopt);
  // The change is made on a copy, because the store takes the conversation's whole map and the
  // shown one must stay untouched until that succeeds.
  auto next = current;
  next.put(message.id, feedback);
  history_->saveResponseFeedback(access_, conversationId, next);
  // The owner may have changed while the store was working. If this throws, the feedback is stored
  // but the shown map keeps its old content.
  requireOwner_();
  saved_.set(std::move(next));
}

}  // namespace vorla::chat

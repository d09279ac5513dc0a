/*
 * Carries a conversation from the tap to its rows, with the shared epoch in ShownChat deciding
 * which load may still write. loadConversation takes a generation, puts up the placeholder inside
 * a drafts transition, then waits for the repository outside any state update. The rows pass
 * through loadedRows and prepared before one update shows them; an ordinary failure goes to
 * showFailure with the same generation. The flags showFailure sets are what placeholder reads on
 * the next load to tell a retry from a fresh opening. retryHistory loads nothing itself and only
 * changes a counter for an observer to act on.
 */
#include "shared/sharedviewmodel/chat/history_loader.hpp"

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "platform/async/flow.hpp"
#include "platform/core/errors.hpp"
#include "shared/model/agent_tool/connector_displays.hpp"
#include "shared/model/presentation/response_exchange.hpp"
#include "shared/model/stream_state.hpp"
#include "shared/sharedviewmodel/chat_shared_view_model.hpp"

namespace vorla::sharedviewmodel {

// The audience and the connector metadata callback may be empty: then no text is carried over, or
// no connectors are known. The other four are used unconditionally and must be set.
HistoryLoader::HistoryLoader(std::shared_ptr<chat::IChatRepo> chatRepo,
                             std::shared_ptr<chat::IConversationRepo> conversationRepo,
                             std::shared_ptr<ChatAudience> audience, std::shared_ptr<ComposerDrafts> drafts,
                             ConnectorMetadata connectorMetadata, std::shared_ptr<ShownChat> shownChat)
    : chatRepo_(std::move(chatRepo)),
      conversationRepo_(std::move(conversationRepo)),
      audience_(std::move(audience)),
      drafts_(std::move(drafts)),
      connectorMetadata_(std::move(connectorMetadata)),
      shownChat_(std::move(shownChat)) {}

std::vector<model::ChatMessage> HistoryLoader::loadedRows(const std::string& conversationId,
                                                          const std::vector<model::ChatMessage>& snapshot,
                                                          const chat::ChatDisplayState& display, bool& responding) {
  // Set first, so the early return for a missing or foreign stream reports no running reply.
  responding = false;
  const auto& stream = display.streamState;
  // A stream without a conversation id is taken as belonging to this conversation; only a
  // different id rules it out.
  if (!stream || (stream->conversationId && *stream->conversationId != conversationId)) return snapshot;
  // A completed stream still adds its preview row below, but the chat does not count as
  // responding.
  responding = !stream->isComplete && !display.sharedReview;
  auto rows = snapshot;
  auto preview = model::toPreviewChatMessage(*stream, AGENT_NAME);
  // With rows m1 and m2 and a preview m2, the snapshot's m2 stays and nothing is added, so no id
  // appears twice.
  bool held =
      std::any_of(rows.begin(), rows.end(), [&](const model::ChatMessage& row) { return row.id == preview.id; });
  if (!held) rows.push_back(std::move(preview));
  return rows;
}

// Connector displays go on first, and review eligibility is worked out on the rows that carry
// them. Loaded and locally kept rows both pass through here, so they are dressed alike.
std::vector<model::ChatMessage> HistoryLoader::prepared(const std::vector<model::ChatMessage>& rows) const {
  auto metadata = connectorMetadata_ ? connectorMetadata_() : std::vector<model::dto::Connector>{};
  return model::withResponseReviewEligibility(model::withConnectorDisplays(rows, metadata));
}

ChatUiState HistoryLoader::placeholder(ComposerDrafts::Switch& change, const ChatUiState& state,
                                       const std::string& conversationId, const std::string& listedName,
                                       const std::optional<std::string>& targetMessageId,
                                       const std::optional<std::string>& carried) const {
  bool same = state.rest().conversationId == conversationId;
  // A retry over kept history changes nothing on screen: the kept rows stay readable, without a
  // loading state, until the load ends.
  if (same && state.rest().isShowingKeptHistory) return state;
  ChatUiState b;
  // A retry after a failed load keeps the composer as it is, since it already shows this
  // conversation's slot; moving it again would clear it and reload the draft.
  if (same && state.rest().historyLoadFailed) {
    b = state;
  } else {
    auto slot = chat::ChatDraftSlot{chat::ChatDraftSlot::Conversation{conversationId}};
    b = change.moveTo(state, ChatSharedViewModel::withClearedComposer(state), slot, carried);
  }
  // The conversation list gives a first answer, false for an unlisted conversation; a successful
  // load replaces it by whether the display has a family id.
  bool shared = false;
  for (const auto& item : conversationRepo_->conversations().value()) {
    if (item.id == conversationId) {
      shared = item.isShared;
      break;
    }
  }
  // Stays empty until the load succeeds or fails. A second load of the same id started in between
  // therefore does not count as the same conversation and moves the composer again.
  b.editRest().conversationId.reset();
  b.editRest().targetMessageId = targetMessageId;
  b.editRest().messages = {};
  b.editRest().recoverableMessageId.reset();
  b.editRest().responseAnchorMessageId.reset();
  b.editRest().sharedReview.reset();
  b.editRest().commandRecovery.reset();
  b.editRest().isRecoveringCommand = false;
  b.editRest().commandRecoveryFailed = false;
  b.editRest().isReviewSubmitting = false;
  b.editRest().reviewError.reset();
  b.editRest().sendFailure.reset();
  b.editRest().responseReportContext.reset();
  b.editRest().inferenceStatsLabel.reset();
  b.editRest().audienceNotice.reset();
  b.editRest().isResponding = false;
  b.editRest().isReplyToOtherMember = false;
  b.editRest().conversationName = listedName;
  // Turned on again by a successful load; showFailure leaves it as it is.
  b.editRest().canEditTitle = false;
  b.editRest().isGeneratingTitle = false;
  b.editRest().isListedTitleComing = false;
  b.editRest().isNewChat = false;
  b.editRest().isSharedConversation = shared;
  b.editRest().isLoadingMore = false;
  b.editRest().hasMoreHistory = false;
  b.editRest().isSyncing = false;
  // Cleared by the final update of the load that is still newest; a superseded load leaves it to
  // its successor.
  b.editRest().isLoadingInitialHistory = true;
  b.editRest().historyLoadFailed = false;
  b.editRest().isHistoryOffline = false;
  b.editRest().isShowingKeptHistory = false;
  b.editRest().openResponseReviewIds.clear();
  b.editRest().isMovingToFamily = false;
  return b;
}

void HistoryLoader::loadConversation(const std::string& conversationId, const std::string& listedName,
                                     const std::optional<std::string>& targetMessageId) {
  auto& epoch = shownChat_->epoch;
  // fetch_add returns the old value, so the one added makes g this load's own number: from 4 it
  // gets 5, and once another load raises the epoch to 6 every check against 5 fails.
  const std::int32_t g = epoch.fetch_add(1) + 1;
  // Unset before the wait, so the previous conversation does not count as displayed meanwhile; it
  // is set again only when this load succeeds.
  shownChat_->displayedConversationId.set(std::nullopt);
  std::optional<std::string> carried;
  if (audience_) {
    audience_->clearPendingMove();
    // Read once outside the transform, so each run of it works from the same carried text.
    carried = audience_->takeCarriedText();
  }
  drafts_->transition([&](ComposerDrafts::Switch& change, const ChatUiState& state) {
    return placeholder(change, state, conversationId, listedName, targetMessageId, carried);
  });

  try {
    auto snapshot = chatRepo_->connectWithSnapshot(conversationId);
    // The display state may still describe another conversation when the snapshot arrives, so its
    // review, recovery and stream are taken only from a state that names this one.
    auto initial = platform::first(chatRepo_->displayState(), [&](const chat::ChatDisplayState& display) {
      return display.conversationId == conversationId;
    });
    // Leaves before displayedConversationId is set, since that write is outside the guarded update
    // below.
    if (epoch.load() != g) return;
    bool responding = false;
    auto rows = prepared(loadedRows(conversationId, snapshot, initial, responding));
    auto recoverable = recoverableReplyId(rows);
    shownChat_->displayedConversationId.set(conversationId);
    // Messages a stop took back that the conversation holds after all (sent while the person was
    // elsewhere, their text kept as this chat's draft).
    std::set<std::string> sentAfterStop;
    shownChat_->state.update([&](ChatUiState c) {
      // Emptied at the start of each run, so a run that gives way to a newer load, or is repeated,
      // leaves no ids behind for forgetAll.
      sentAfterStop.clear();
      if (epoch.load() != g) return c;
      c.editRest().conversationId = conversationId;
      c.editRest().messages = rows;
      // Comes after the rows are assigned, so that nothing it changes in the state is overwritten
      // by them.
      sentAfterStop = shownChat_->showSentAfterStop(c, rows);
      c.editRest().recoverableMessageId = recoverable;
      c.editRest().sharedReview = initial.sharedReview;
      c.editRest().commandRecovery = initial.commandRecovery;
      // The snapshot's stream may have ended since; the reply follower saw that end while the
      // history was loading and let it pass, so only a reply the repository still reads as
      // active keeps the chat responding.
      c.editRest().isResponding = responding && chatRepo_->isReplyActive();
      c.editRest().isReplyToOtherMember = initial.isReplyToOtherMember;
      c.editRest().canEditTitle = true;
      c.editRest().isSharedConversation = initial.familyId.has_value();
      c.editRest().isLoadingInitialHistory = false;
      c.editRest().isShowingKeptHistory = false;
      return c;
    });
    // Waits until the update has gone through, so ids are forgotten only once the state holding
    // their messages has been written.
    if (!sentAfterStop.empty()) shownChat_->forgetAll(sentAfterStop);
  } catch (...) {
    if (!platform::isOrdinaryFailure(std::current_exception())) throw;
    // A superseded load that fails comes here too; its old generation turns the state update into
    // a no-op.
    showFailure(conversationId, g);
  }
}

// The unread history is read and prepared before the update, which then only copies the outcome.
// The result is one alternative of a variant, so kept rows and the offline flag never come
// together; any other alternative shows as a plain failure.
void HistoryLoader::showFailure(const std::string& conversationId, std::int32_t g) {
  auto unread = chatRepo_->unreadHistory(conversationId);
  std::optional<std::vector<model::ChatMessage>> kept;
  if (const auto* held = std::get_if<chat::unread_history::Kept>(&unread)) kept = prepared(held->messages);
  bool offline = std::holds_alternative<chat::unread_history::Offline>(unread);
  auto& epoch = shownChat_->epoch;
  shownChat_->state.update([&](ChatUiState c) {
    if (epoch.load() != g) return c;
    c.editRest().conversationId = conversationId;
    c.editRest().messages = {};
    c.editRest().isLoadingInitialHistory = false;
    // Assumes a plain failure first; kept rows then swap the flag for isShowingKeptHistory, so
    // this update sets exactly one of the two. An empty kept history still counts as kept.
    c.editRest().historyLoadFailed = true;
    c.editRest().isHistoryOffline = offline;
    c.editRest().isShowingKeptHistory = false;
    if (kept) {
      c.editRest().messages = *kept;
      c.editRest().historyLoadFailed = false;
      c.editRest().isShowingKeptHistory = true;
    }
    return c;
  });
}

void HistoryLoader::retryHistory() {
  auto state = shownChat_->state.value();
  if (!state.rest().historyLoadFailed && !state.rest().isShowingKeptHistory) return;
  // A counter rather than a flag, so two requests in a row are two different values to an
  // observer.
  historyRetries_.update([](std::int32_t retries) { return retries + 1; });
}

}  // namespace vorla::sharedviewmodel
